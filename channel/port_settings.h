// The framing and control of the serial line a broker serves: parity, data
// bits, stop bits, flow control, and DTR and RTS as held at open. The broker's
// command line, the programs that start a broker and the clients that read a
// broker's line all name them the same way. Portable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The codes are the port's own (the DCB's values for parity and stop bits,
// OpenPort's for flow control; serial/dcb_settings.cpp checks each at compile
// time), so they cross process boundaries and reach the port unchanged.
enum class Parity : uint8_t { None = 0, Odd = 1, Even = 2, Mark = 3, Space = 4 };
enum class StopBits : uint8_t { One = 0, OneAndHalf = 1, Two = 2 };
enum class FlowControl : uint8_t { None = 0, CtsRts = 1, CtsDtr = 2, DsrRts = 3, DsrDtr = 4, XonXoff = 5 };

// A control line held at open: as the driver had it, or off, or on. A line
// that the flow control drives is the flow control's, never held.
enum class ControlLine : uint8_t { Driver = 0, Off = 1, On = 2 };

// The defaults are the line every broker serves unless told otherwise:
// 8 data bits, no parity, one stop bit, no flow control, DTR and RTS as the
// driver had them.
struct PortSettings {
    Parity parity = Parity::None;
    uint8_t dataBits = 8;
    StopBits stopBits = StopBits::One;
    FlowControl flow = FlowControl::None;
    ControlLine dtr = ControlLine::Driver;
    ControlLine rts = ControlLine::Driver;

    bool operator==(const PortSettings& other) const;
    bool operator!=(const PortSettings& other) const { return !(*this == other); }
};

enum class LineOptionResult {
    NotALineOption,  // the word names no line option: some other option's, or none
    Taken,           // the word's value is in the settings
    Malformed        // a line option with a value it cannot take; error says why
};

// One word of a command line: "--parity=even", "--data-bits=7",
// "--stop-bits=1.5", "--flow=rtscts", "--dtr=off", "--rts=on", or the framing
// in one, "--line=7E1". Values are read without regard to case. A later word
// overrides an earlier one. The error names the word and what it may hold.
LineOptionResult TakeLineOption(const std::string& word, PortSettings& settings, std::string& error);

// False, with the reason, for settings no port can hold: 5 data bits with
// 2 stop bits, 6 to 8 data bits with 1.5 stop bits, or DTR or RTS held where
// the flow control drives that line.
bool CheckPortSettings(const PortSettings& settings, std::string& error);

// The words that give a broker these settings, nothing for the defaults (so a
// broker started with defaults is started exactly as one given no option):
// "--line=7E1" when the framing differs, then "--flow=...", "--dtr=...",
// "--rts=..." where they differ.
std::vector<std::string> LineOptionWords(const PortSettings& settings);

// "7E1", "8N1.5": data bits, parity letter, stop bits.
std::string FramingText(const PortSettings& settings);
// "none", "odd", "even", "mark", "space", as --parity takes them.
const char* ParityName(Parity parity);
// "1", "1.5", "2", as --stop-bits takes them.
const char* StopBitsName(StopBits stopBits);
// "none", "rtscts", "ctsdtr", "dsrrts", "dsrdtr", "xonxoff", as --flow takes them.
const char* FlowControlName(FlowControl flow);
// "driver", "off", "on".
const char* ControlLineName(ControlLine line);
// "7E1, flow none, DTR off, RTS driver": the whole of it, for logs and tables.
std::string DescribePortSettings(const PortSettings& settings);
