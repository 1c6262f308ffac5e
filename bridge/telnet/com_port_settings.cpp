#include "com_port_settings.h"

#include "com_port_notes.h"
#include "telnet_codes.h"
#include "telnet_output.h"
#include "telnet_session.h"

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

uint32_t Actual(const LineSettings& line, uint8_t command)
{
    switch (command) {
    case COM_PORT_SET_BAUDRATE:
        return line.baudRate;
    case COM_PORT_SET_DATASIZE:
        return line.dataBits;
    case COM_PORT_SET_PARITY:
        return line.parity;
    default:
        return line.stopBits;
    }
}

}  // namespace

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

void AnswerSetting(const LineSettings& line, uint8_t command, const uint8_t* value, size_t size,
                   PeerInput& out)
{
    const size_t width = command == COM_PORT_SET_BAUDRATE ? 4 : 1;
    const uint32_t actual = Actual(line, command);
    if (size < width) {
        out.notes.push_back("peer sent " + ComPortCommandName(command) + " with " +
                            std::to_string(size) + " value bytes, not " + std::to_string(width) +
                            "; answered as a query");
    } else {
        uint32_t requested = 0;
        for (size_t i = 0; i < width; ++i) {
            requested = requested << 8 | value[i];
        }
        if (requested != 0 && requested != actual) {
            out.notes.push_back(CannotChangeNote(DescribeSetting(command, requested),
                                                 DescribeSetting(command, actual)));
        }
    }
    uint8_t answer[4];
    for (size_t i = 0; i < width; ++i) {
        answer[i] = static_cast<uint8_t>(actual >> (8 * (width - 1 - i)));
    }
    AppendComPort(static_cast<uint8_t>(command + COM_PORT_SERVER_OFFSET), answer, width,
                  out.toPeer);
}
