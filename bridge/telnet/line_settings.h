// The four line settings of COM port control (baud rate, data size, parity,
// stop size) as the broker's port has them, and how a log line names a value.
#pragma once

#include <cstdint>
#include <string>

// What the broker's port really is; the bridge cannot change it (the broker owns the port).
struct LineSettings {
    uint32_t baudRate = 115200;
    uint8_t dataBits = 8;   // 5..8
    uint8_t parity = 1;     // RFC 2217 values: 1 NONE, 2 ODD, 3 EVEN, 4 MARK, 5 SPACE
    uint8_t stopBits = 1;   // RFC 2217 values: 1 ONE, 2 TWO, 3 ONE5

    // The value of the setting that SET-BAUDRATE, SET-DATASIZE, SET-PARITY or
    // SET-STOPSIZE is about.
    uint32_t Value(uint8_t command) const;
};

// "9600 baud", "7 data bits", "odd parity", "1.5 stop bits", ...: a value of
// the setting that command is about.
std::string DescribeSetting(uint8_t command, uint32_t value);
