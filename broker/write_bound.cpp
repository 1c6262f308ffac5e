#include "write_bound.h"

namespace {

const int64_t BITS_PER_BYTE = 10;
const int64_t MARGIN = 2;
const int64_t ALLOWANCE_MS = 500;
const int64_t SLOWEST_BAUD = 110;
// Below INFINITE (0xFFFFFFFF), which a wait takes for no bound at all.
const int64_t LONGEST_MS = 0xFFFFFFFE;

}  // namespace

uint32_t WriteBoundMs(int32_t count, int32_t baudRate)
{
    const int64_t bytes = count > 0 ? count : 0;
    const int64_t baud = baudRate > SLOWEST_BAUD ? baudRate : SLOWEST_BAUD;
    // At most 2^31 * 20000 / 110: far inside 64 bits. Rounded up, so that no
    // byte's time is lost to the division.
    const int64_t wireMs = (bytes * BITS_PER_BYTE * MARGIN * 1000 + baud - 1) / baud;
    const int64_t bound = wireMs + ALLOWANCE_MS;
    return static_cast<uint32_t>(bound < LONGEST_MS ? bound : LONGEST_MS);
}
