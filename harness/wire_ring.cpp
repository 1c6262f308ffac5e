#include "wire_ring.h"

#include <cstring>

int32_t WireRingDistance(int32_t from, int32_t to)
{
    return to >= from ? to - from : to - from + WIRE_RING_SIZE;
}

int32_t WireRingAdvance(int32_t at, int64_t count)
{
    return static_cast<int32_t>((int64_t{at} + count) % WIRE_RING_SIZE);
}

void CopyOutOfRing(const uint8_t* ring, int32_t start, int32_t count, uint8_t* out)
{
    const int32_t first = count < WIRE_RING_SIZE - start ? count : WIRE_RING_SIZE - start;
    std::memcpy(out, ring + start, static_cast<size_t>(first));
    std::memcpy(out + first, ring, static_cast<size_t>(count - first));
}
