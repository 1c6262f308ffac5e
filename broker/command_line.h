// Reading the broker's command line: [OPTIONS] [port-name [baud-rate]].
#pragma once

#include "port_number.h"  // PortNumberFromName, which names the broker's blocks
#include "port_settings.h"

#include <cstdint>
#include <string>

const char* const DEFAULT_PORT_NAME = "COM1";
const int32_t DEFAULT_BAUD_RATE = 115200;

struct CommandLine {
    std::string portName = DEFAULT_PORT_NAME;  // passed to the system unchanged
    int32_t baudRate = DEFAULT_BAUD_RATE;
    bool push = false;          // --push: read the port as bytes arrive, not only after messages
    // --status: publish the line's settings and state for clients to read.
    bool status = false;
    // --stay: go on serving when the last client unregisters, until told to quit.
    bool stay = false;
    // --quiet-reads: leave the "Read:" line of each burst out of the log.
    bool quietReads = false;
    // --help, --version: the broker answers them and ends, touching no port.
    bool helpAsked = false;
    bool versionAsked = false;
    // The serial line's settings as --parity, --data-bits, --stop-bits,
    // --flow, --dtr, --rts and --line set them; the defaults unless lineGiven.
    PortSettings portSettings;
    bool lineGiven = false;
    std::string unknownOption;  // the first option the broker does not know; empty when none
    // The first line option with a value it cannot take, or the reason the
    // settings together cannot be; empty when none.
    std::string badLine;

    // Whether the broker tells clients about its line: asked for outright, or
    // implied by settings its clients must know to talk to the device.
    bool PublishesStatus() const { return status || lineGiven; }

    // Whether the log may say more than its readers have always known: a
    // broker given an option newer than its fixed lines (--stay,
    // --quiet-reads) names the port in the line that says why it ended.
    bool LogNamesPort() const { return stay || quietReads; }
};

// An argument that begins with "--" is an option wherever it stands, and is
// taken out before the port name and baud rate are read (no port name begins
// with "--"); an option's value is in the same word ("--parity=even"), since
// a word of its own would be read as the port name. Of the other arguments
// the first two count; the rest are ignored.
CommandLine ParseCommandLine(int argc, const char* const* argv);

// A decimal number read as atoi reads it: leading white space, one sign,
// digits up to the first non-digit; 0 when there is no number, and the
// nearest 32-bit limit for a value beyond the range.
int32_t ParseBaudRate(const char* text);
