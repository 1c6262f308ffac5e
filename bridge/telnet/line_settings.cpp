#include "line_settings.h"

#include "telnet_codes.h"

#include <cstddef>

namespace {

const char* const PARITY_NAMES[] = {"no parity", "odd parity", "even parity", "mark parity",
                                    "space parity"};
const char* const STOP_NAMES[] = {"1 stop bit", "2 stop bits", "1.5 stop bits"};

// A named value from a table that starts at 1, or the bare code.
template <size_t N>
std::string Named(const char* const (&names)[N], uint32_t value, const char* what)
{
    if (value >= 1 && value <= N) {
        return names[value - 1];
    }
    return std::string(what) + " code " + std::to_string(value);
}

}  // namespace

uint32_t LineSettings::Value(uint8_t command) const
{
    switch (command) {
    case COM_PORT_SET_BAUDRATE:
        return baudRate;
    case COM_PORT_SET_DATASIZE:
        return dataBits;
    case COM_PORT_SET_PARITY:
        return parity;
    default:
        return stopBits;
    }
}

std::string DescribeSetting(uint8_t command, uint32_t value)
{
    switch (command) {
    case COM_PORT_SET_BAUDRATE:
        return std::to_string(value) + " baud";
    case COM_PORT_SET_DATASIZE:
        return std::to_string(value) + " data bits";
    case COM_PORT_SET_PARITY:
        return Named(PARITY_NAMES, value, "parity");
    default:
        return Named(STOP_NAMES, value, "stop size");
    }
}
