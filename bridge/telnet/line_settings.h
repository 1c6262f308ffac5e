// The broker's line as COM port control (RFC 2217) tells it: the four line
// settings (baud rate, data size, parity, stop size), flow control each way,
// DTR and RTS, and whether the line is there at all; and how a log line
// names a setting's value.
#pragma once

#include "telnet_codes.h"

#include <cstdint>
#include <string>

// What the broker's line really is, in RFC 2217's values; the bridge cannot
// change it (the broker owns the port). The defaults are the line of a
// broker that publishes nothing of it: 8N1, no flow control, DTR and RTS on,
// up.
struct LineSettings {
    uint32_t baudRate = 115200;
    uint8_t dataBits = 8;   // 5..8
    uint8_t parity = 1;     // 1 NONE, 2 ODD, 3 EVEN, 4 MARK, 5 SPACE
    uint8_t stopBits = 1;   // 1 ONE, 2 TWO, 3 ONE5
    // SET-CONTROL values: the port's sending is held back by none, XON/XOFF,
    // CTS (hardware) or DSR; it holds the device back by none, XON/XOFF, RTS
    // (hardware) or DTR.
    uint8_t outboundFlow = CONTROL_FLOW_NONE;          // 1, 2, 3 or 19
    uint8_t inboundFlow = CONTROL_INBOUND_FLOW_NONE;   // 14, 15, 16 or 18
    // As the port holds them; one the inbound flow control drives is on
    // whenever the port takes bytes, and reported on.
    bool dtrOn = true;
    bool rtsOn = true;
    // False while the broker has lost the line and waits for it to return.
    bool up = true;

    // The value of the setting that SET-BAUDRATE, SET-DATASIZE, SET-PARITY or
    // SET-STOPSIZE is about.
    uint32_t Value(uint8_t command) const;
};

// "9600 baud", "7 data bits", "odd parity", "1.5 stop bits", ...: a value of
// the setting that command is about.
std::string DescribeSetting(uint8_t command, uint32_t value);
