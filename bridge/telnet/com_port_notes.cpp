#include "com_port_notes.h"

#include "telnet_codes.h"

namespace {

const char* const COMMAND_NAMES[] = {
    "SIGNATURE",           "SET-BAUDRATE",       "SET-DATASIZE",       "SET-PARITY",
    "SET-STOPSIZE",        "SET-CONTROL",        "NOTIFY-LINESTATE",   "NOTIFY-MODEMSTATE",
    "FLOWCONTROL-SUSPEND", "FLOWCONTROL-RESUME", "SET-LINESTATE-MASK", "SET-MODEMSTATE-MASK",
    "PURGE-DATA"};
const uint8_t COMMAND_COUNT = sizeof COMMAND_NAMES / sizeof COMMAND_NAMES[0];

}  // namespace

std::string ComPortCommandName(uint8_t command)
{
    if (command < COMMAND_COUNT) {
        return COMMAND_NAMES[command];
    }
    if (command >= COM_PORT_SERVER_OFFSET && command < COM_PORT_SERVER_OFFSET + COMMAND_COUNT) {
        return std::string("the server's ") + COMMAND_NAMES[command - COM_PORT_SERVER_OFFSET];
    }
    return "command " + std::to_string(command);
}

std::string CannotChangeNote(const std::string& asked, const std::string& kept)
{
    return "peer asked for " + asked + "; the port keeps " + kept +
           ": the bridge cannot change it since the broker owns the port";
}
