#include "serial_link_win32.h"

#include "serial_exception.h"
#include "write_bound.h"

void TakeSerialException(CSerialException* exception, PortError& error)
{
    error.code = exception->m_dwCode;
    error.text = exception->ErrorText();
    delete exception;
}

bool SerialPortLink::BytesWaiting(int32_t& waiting, PortError& error)
{
    return CallPort(error, [&]() {
        COMSTAT status = {};
        m_port.ClearErrors(status);
        // The driver's count; a pty never holds more than a few KB, and a
        // count past the int32 range would be nonsense from the driver.
        waiting = status.cbInQue > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(status.cbInQue);
    });
}

bool SerialPortLink::Read(uint8_t* buffer, int32_t count, int32_t& got, PortError& error)
{
    return CallPort(error, [&]() {
        got = static_cast<int32_t>(m_port.ReadBytes(buffer, static_cast<DWORD>(count)));
    });
}

bool SerialPortLink::Write(const uint8_t* buffer, int32_t count, int32_t& written, bool& timedOut,
                           PortError& error)
{
    timedOut = false;
    return CallPort(error, [&]() {
        const DWORD bytes = static_cast<DWORD>(count);
        const DWORD done = m_port.IsOverlapped()
                               ? m_port.WriteBytesWithin(buffer, bytes,
                                                         WriteBoundMs(count, m_baudRate), timedOut)
                               : m_port.WriteBytes(buffer, bytes);
        written = static_cast<int32_t>(done);
    });
}
