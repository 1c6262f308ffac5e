// Reading the broker's command line: [--push] [port-name [baud-rate]].
#pragma once

#include <cstdint>
#include <string>

const char* const DEFAULT_PORT_NAME = "COM1";
const int32_t DEFAULT_BAUD_RATE = 115200;

struct CommandLine {
    std::string portName = DEFAULT_PORT_NAME;  // passed to the system unchanged
    int32_t baudRate = DEFAULT_BAUD_RATE;
    bool push = false;          // --push: read the port as bytes arrive, not only after messages
    std::string unknownOption;  // the first option the broker does not know; empty when none
};

// An argument that begins with "--" is an option wherever it stands, and is
// taken out before the port name and baud rate are read (no port name begins
// with "--"). Of the other arguments the first two count; the rest are ignored.
CommandLine ParseCommandLine(int argc, const char* const* argv);

// A decimal number read as atoi reads it: leading white space, one sign,
// digits up to the first non-digit; 0 when there is no number, and the
// nearest 32-bit limit for a value beyond the range.
int32_t ParseBaudRate(const char* text);

// The port number from the last two characters of the name: "COM12" gives 12,
// the device path "\\.\COM7" gives 7. A one-character name gives its digit
// value, an empty one 0. Names the shared block and goes out in replies.
int32_t PortNumberFromName(const std::string& name);
