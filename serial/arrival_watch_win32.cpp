#include "arrival_watch_win32.h"

ArrivalWatchWin32::ArrivalWatchWin32(CSerialPort& port)
    : m_port(port), m_event(CreateEventA(NULL, TRUE, FALSE, NULL)), m_overlapped(), m_byte(0),
      m_armed(false)
{
    if (!m_event) {
        ThrowSerialException(GetLastError());
    }
}

ArrivalWatchWin32::~ArrivalWatchWin32()
{
    if (m_armed) {
        // The driver writes into m_byte and m_overlapped until the read is over.
        CancelIoEx(m_port.m_hPort, &m_overlapped);
        DWORD done = 0;
        GetOverlappedResult(m_port.m_hPort, &m_overlapped, &done, TRUE);
    }
}

void ArrivalWatchWin32::Arm()
{
    if (m_armed) {
        return;
    }
    m_overlapped = OVERLAPPED();
    m_overlapped.hEvent = m_event.Get();
    ResetEvent(m_event.Get());
    if (!ReadFile(m_port.m_hPort, &m_byte, 1, NULL, &m_overlapped) &&
        GetLastError() != ERROR_IO_PENDING) {
        ThrowSerialException(GetLastError());
    }
    // Done at once or pending, the result is collected the same way.
    m_armed = true;
}

bool ArrivalWatchWin32::Ended() const
{
    return m_armed && WaitForSingleObject(m_event.Get(), 0) == WAIT_OBJECT_0;
}

bool ArrivalWatchWin32::Settle(uint8_t& byte, DWORD waitMs)
{
    if (!m_armed) {
        return false;
    }
    bool cancelled = false;
    if (WaitForSingleObject(m_event.Get(), waitMs) == WAIT_TIMEOUT) {
        CancelIoEx(m_port.m_hPort, &m_overlapped);
        cancelled = true;
    }
    return Finish(cancelled, byte);
}

bool ArrivalWatchWin32::Collect(uint8_t& byte)
{
    return m_armed && Finish(false, byte);
}

bool ArrivalWatchWin32::Finish(bool cancelled, uint8_t& byte)
{
    // A read that has ended has its result in m_overlapped already: no
    // request to the system is made here unless it is still under way.
    DWORD done = 0;
    const BOOL finished = GetOverlappedResult(m_port.m_hPort, &m_overlapped, &done, TRUE);
    const DWORD error = finished ? 0 : GetLastError();
    m_armed = false;
    if (!finished && !(cancelled && error == ERROR_OPERATION_ABORTED)) {
        ThrowSerialException(error);
    }
    if (done == 1) {
        byte = m_byte;
        return true;
    }
    return false;
}
