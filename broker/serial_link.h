// What the broker needs of its serial port once it is open, as a small
// interface: the protocol and the port poll decide through it, and tests hand
// them a scripted port in place of the real one.
#pragma once

#include <cstdint>
#include <string>

struct PortError {
    uint32_t code = 0;     // the system's error code
    std::string text;      // the system's message text for it, possibly empty
};

class SerialLink {
public:
    virtual ~SerialLink() = default;
    // The number of received bytes waiting in the driver.
    virtual bool BytesWaiting(int32_t& waiting, PortError& error) = 0;
    // One read of at most count bytes; got is how many arrived.
    virtual bool Read(uint8_t* buffer, int32_t count, int32_t& got, PortError& error) = 0;
    // One write of count bytes; written is how many the driver took, 0 to
    // count (fewer when it cut the write short). timedOut says the write was
    // given up at its bound (push mode only), written then being what went
    // out before.
    virtual bool Write(const uint8_t* buffer, int32_t count, int32_t& written, bool& timedOut,
                       PortError& error) = 0;
};

// Logs a failure of the port after start-up; the broker then goes on serving.
void LogPortError(const char* operation, const PortError& error);
