// The broker's serial link over the real port: turns the port's exceptions
// into logged, survivable failures.
#pragma once

#include "serial_exception.h"
#include "serial_link.h"
#include "serial_port.h"

class SerialPortLink : public SerialLink {
public:
    // baudRate sets the bound of each write on a port opened for overlapped
    // I/O (see write_bound.h); a synchronous port's writes wait as its driver
    // makes them.
    SerialPortLink(CSerialPort& port, int32_t baudRate) : m_port(port), m_baudRate(baudRate) {}

    // The rate the bound follows from now on: the one the port reads back,
    // which differs from the one asked for when the port refused it.
    void SetBaudRate(int32_t baudRate) { m_baudRate = baudRate; }

    bool BytesWaiting(int32_t& waiting, PortError& error) override;
    bool Read(uint8_t* buffer, int32_t count, int32_t& got, PortError& error) override;
    bool Write(const uint8_t* buffer, int32_t count, int32_t& written, bool& timedOut,
               PortError& error) override;

private:
    CSerialPort& m_port;
    int32_t m_baudRate;
};

// Fills error from a caught exception and destroys it, as its catcher must.
void TakeSerialException(CSerialException* exception, PortError& error);

// Runs call, which uses the port: true when it returned, false with error
// filled (TakeSerialException) when it threw.
template <typename Call>
bool CallPort(PortError& error, Call call)
{
    try {
        call();
        return true;
    } catch (CSerialException* exception) {
        TakeSerialException(exception, error);
        return false;
    }
}
