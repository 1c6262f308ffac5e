#include "serial_port.h"

#include "dcb_settings.h"

static_assert(sizeof(DCB) == 28, "DCB record length");

namespace {

// Reads that return at once with whatever waits, or, when nothing does, with
// the first byte to arrive (a bound of about 49 days stands for none); writes
// without a bound of the driver's.
const COMMTIMEOUTS OVERLAPPED_TIMEOUTS = {MAXDWORD, MAXDWORD, 0xFFFFFFFE, 0, 0};

}  // namespace

CSerialPort::CSerialPort()
    : m_hPort(INVALID_HANDLE_VALUE), m_io(PortIo::Synchronous)
{
}

CSerialPort::~CSerialPort()
{
    ClosePort();
}

void CSerialPort::OpenPort(const char* name, int32_t baud, uint32_t parityCode, uint8_t dataBits,
                           uint32_t stopBitsCode, uint32_t flowControlCode, PortIo io,
                           const ControlLines& lines)
{
    ClosePort();
    const DWORD flags = io == PortIo::Overlapped ? FILE_FLAG_OVERLAPPED : 0;
    m_hPort = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, flags, NULL);
    if (m_hPort == INVALID_HANDLE_VALUE) {
        ThrowSerialException(GetLastError());
    }
    m_io = io;
    if (io == PortIo::Overlapped) {
        m_ioEvent = OwnedHandle(CreateEventA(NULL, TRUE, FALSE, NULL));
        if (!m_ioEvent) {
            const DWORD error = GetLastError();
            ClosePort();
            ThrowSerialException(error);
        }
        COMMTIMEOUTS timeouts = OVERLAPPED_TIMEOUTS;
        if (!SetCommTimeouts(m_hPort, &timeouts)) {
            ThrowSerialException(GetLastError());
        }
    }
    DCB dcb = {};
    dcb.DCBlength = sizeof(DCB);
    if (!GetCommState(m_hPort, &dcb)) {
        ThrowSerialException(GetLastError());
    }
    ApplyPortSettings(dcb, baud, parityCode, dataBits, stopBitsCode, flowControlCode);
    ApplyControlLines(dcb, lines);
    if (!SetCommState(m_hPort, &dcb)) {
        ThrowSerialException(GetLastError());
    }
}

DCB CSerialPort::ReadSettings()
{
    DCB dcb = {};
    dcb.DCBlength = sizeof(DCB);
    if (!GetCommState(m_hPort, &dcb)) {
        ThrowSerialException(GetLastError());
    }
    return dcb;
}

void CSerialPort::SetQueueSizes(DWORD inputQueue, DWORD outputQueue)
{
    if (!SetupComm(m_hPort, inputQueue, outputQueue)) {
        ThrowSerialException(GetLastError());
    }
}

void CSerialPort::ClearErrors(COMSTAT& status)
{
    DWORD errors = 0;
    if (!ClearCommError(m_hPort, &errors, &status)) {
        ThrowSerialException(GetLastError());
    }
}

DWORD CSerialPort::ReadBytes(void* buffer, DWORD count)
{
    DWORD done = 0;
    if (m_io == PortIo::Overlapped) {
        OVERLAPPED overlapped = {};
        overlapped.hEvent = m_ioEvent.Get();
        const BOOL started = ReadFile(m_hPort, buffer, count, NULL, &overlapped);
        bool timedOut = false;
        return FinishOverlapped(started, overlapped, INFINITE, timedOut);
    }
    if (!ReadFile(m_hPort, buffer, count, &done, NULL)) {
        ThrowSerialException(GetLastError());
    }
    return done;
}

DWORD CSerialPort::WriteBytes(const void* buffer, DWORD count)
{
    if (m_io == PortIo::Overlapped) {
        bool timedOut = false;
        return WriteBytesWithin(buffer, count, INFINITE, timedOut);
    }
    DWORD done = 0;
    if (!WriteFile(m_hPort, buffer, count, &done, NULL)) {
        ThrowSerialException(GetLastError());
    }
    return done;
}

DWORD CSerialPort::WriteBytesWithin(const void* buffer, DWORD count, DWORD boundMs, bool& timedOut)
{
    OVERLAPPED overlapped = {};
    overlapped.hEvent = m_ioEvent.Get();
    const BOOL started = WriteFile(m_hPort, buffer, count, NULL, &overlapped);
    return FinishOverlapped(started, overlapped, boundMs, timedOut);
}

DWORD CSerialPort::FinishOverlapped(BOOL started, OVERLAPPED& overlapped, DWORD waitMs,
                                    bool& timedOut)
{
    timedOut = false;
    if (!started && GetLastError() != ERROR_IO_PENDING) {
        ThrowSerialException(GetLastError());
    }
    if (!started && WaitForSingleObject(overlapped.hEvent, waitMs) == WAIT_TIMEOUT) {
        // The call must be over before the record on this stack goes; what
        // it moved until the cancel still counts.
        CancelIoEx(m_hPort, &overlapped);
        timedOut = true;
    }
    DWORD done = 0;
    if (!GetOverlappedResult(m_hPort, &overlapped, &done, TRUE)) {
        const DWORD error = GetLastError();
        if (!(timedOut && error == ERROR_OPERATION_ABORTED)) {
            ThrowSerialException(error);
        }
    }
    return done;
}

void CSerialPort::ClosePort()
{
    if (m_hPort != INVALID_HANDLE_VALUE) {
        CloseHandle(m_hPort);
        m_hPort = INVALID_HANDLE_VALUE;
    }
    m_ioEvent.Reset();
    m_io = PortIo::Synchronous;
}
