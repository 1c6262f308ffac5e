// The four line settings of COM port control (baud rate, data size, parity,
// stop size): the value the port has, its width on the wire, and how a log
// line names a value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct LineSettings;
struct PeerInput;

// Answers SET-BAUDRATE, SET-DATASIZE, SET-PARITY or SET-STOPSIZE with the
// value the port has. A value 0 asks for it; another value that differs is a
// change the bridge cannot make, and gets a note. A value too short to read
// is answered as a query, with a note.
void AnswerSetting(const LineSettings& line, uint8_t command, const uint8_t* value, size_t size,
                   PeerInput& out);

// "9600 baud", "7 data bits", "odd parity", "1.5 stop bits", ...
std::string DescribeSetting(uint8_t command, uint32_t value);
