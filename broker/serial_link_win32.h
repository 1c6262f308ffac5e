// The broker's serial link over the real port: turns the port's exceptions
// into logged, survivable failures.
#pragma once

#include "serial_link.h"
#include "serial_port.h"

class SerialPortLink : public SerialLink {
public:
    explicit SerialPortLink(CSerialPort& port) : m_port(port) {}

    bool BytesWaiting(int32_t& waiting, PortError& error) override;
    bool Read(uint8_t* buffer, int32_t count, int32_t& got, PortError& error) override;
    bool Write(const uint8_t* buffer, int32_t count, int32_t& written, PortError& error) override;

private:
    CSerialPort& m_port;
};

// Fills error from a caught exception and destroys it, as its catcher must.
void TakeSerialException(CSerialException* exception, PortError& error);
