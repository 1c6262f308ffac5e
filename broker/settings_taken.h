// What a port took of the settings the broker asked for, as the port reads
// them back. A driver may hold other settings than asked and say nothing (a
// pty under wine keeps 8 data bits and no parity whatever it is asked), or
// refuse them outright; clients are told what the port holds.
#pragma once

#include "port_settings.h"

#include <cstdint>
#include <string>

// The rate and settings a port holds after an open.
struct TakenSettings {
    int32_t baudRate = 0;
    PortSettings settings;
};

// The port's own codes, read back (the values of serial/dcb_settings.h), as
// the port gave them: a driver may give values no code stands for.
struct ReadBackCodes {
    uint32_t parity;
    uint32_t dataBits;
    uint32_t stopBits;
    uint32_t flow;  // a flow-control code; any other value when the port's flow fields match none
};

// The settings the port holds: the framing and the flow control as read
// back, field by field where the value is a code the broker knows, else as
// asked (wine reads the parity of a pty that keeps odd, mark or space parity
// without PARENB from memory it never wrote). DTR and RTS stay as asked: a
// port reads back the lines' state, not whether the broker holds them.
PortSettings SettingsTaken(const PortSettings& asked, const ReadBackCodes& codes);

// The log line for a port that did not take what was asked:
// "Line settings taken: 8N1, flow none, DTR driver, RTS driver\n"; empty
// when it took every setting.
std::string SettingsTakenLine(const PortSettings& asked, const PortSettings& taken);
