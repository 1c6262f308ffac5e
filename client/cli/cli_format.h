// How broker_cli shows received bursts. Portable, so the layout is tested
// without Windows.
#pragma once

#include "broker_line.h"
#include "cli_args.h"
#include "ring_reader.h"

#include <cstdint>
#include <string>
#include <vector>

struct ClockTime {
    int hour;
    int minute;
    int second;
    int millisecond;
};

// The bytes as text, with \r \n \t \\ and \xHH for everything not printable.
std::string EscapedText(const std::vector<uint8_t>& bytes);

// Lines of 16 bytes: the offset of the line's first byte (counted from
// firstOffset), the bytes in hex, and the printable ones as text.
std::vector<std::string> HexDumpLines(const std::vector<uint8_t>& bytes, int64_t firstOffset);

// Everything the monitor prints for one burst, each line ending in "\n":
//   12:00:01.250 [ring 409590, 30 bytes] STATUS 1\r\n            (text)
//   12:00:01.250 [ring 409590, 30 bytes]                        (hex, then the dump)
// with an overrun line first when bytes of the burst were lost.
std::string FormatBurst(const ClockTime& time, const RingBurst& burst, MonitorFormat format);

// "12:00:01.250".
std::string FormatClock(const ClockTime& time);

// "push mode" or "tick mode": as the broker itself said when asked, not as
// it was asked for.
const char* ModeText(const BrokerInfo& broker);

// A broker as list shows it, and status first:
//   "broker: process 288, thread 292, port number 13, 9600 baud, WritePos 0, push mode"
std::string ListLine(const BrokerInfo& broker, int32_t writePos);

// A broker's line as list and start show it:
//   "9600 baud 7E1, flow none, DTR off, RTS driver, up, lost 2 times"
std::string LineText(const BrokerLine& line);
