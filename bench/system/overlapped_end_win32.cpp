#include "overlapped_end_win32.h"

#include "line_end_win32.h"

#include <stdexcept>

namespace {

std::runtime_error Failure(const std::string& what)
{
    return std::runtime_error(what + " (error " + std::to_string(GetLastError()) + ")");
}

}  // namespace

OverlappedEnd::OverlappedEnd(const std::string& name)
    : m_handle(OpenLineEnd(name, FILE_FLAG_OVERLAPPED)), m_event(CreateEventA(NULL, TRUE, FALSE, NULL))
{
    COMMTIMEOUTS timeouts = {MAXDWORD, MAXDWORD, 0xFFFFFFFE, 0, 0};
    if (!m_event || !SetCommTimeouts(m_handle.Get(), &timeouts)) {
        throw Failure("cannot set " + name + " up for overlapped reads");
    }
}

OverlappedEnd::~OverlappedEnd()
{
    if (m_pending) {
        // The system writes into m_byte and m_overlapped until the read is over.
        CancelIoEx(m_handle.Get(), &m_overlapped);
        DWORD done = 0;
        GetOverlappedResult(m_handle.Get(), &m_overlapped, &done, TRUE);
    }
}

void OverlappedEnd::Arm()
{
    m_overlapped = OVERLAPPED();
    m_overlapped.hEvent = m_event.Get();
    ResetEvent(m_event.Get());
    if (!ReadFile(m_handle.Get(), &m_byte, 1, NULL, &m_overlapped) && GetLastError() != ERROR_IO_PENDING) {
        throw Failure("overlapped read failed");
    }
    m_pending = true;
}

bool OverlappedEnd::Finish(DWORD waitMs, uint8_t& byte)
{
    const bool cancelled = WaitForSingleObject(m_event.Get(), waitMs) == WAIT_TIMEOUT;
    if (cancelled) {
        CancelIoEx(m_handle.Get(), &m_overlapped);
    }
    return Take(cancelled, byte);
}

bool OverlappedEnd::Collect(uint8_t& byte)
{
    return Take(false, byte);
}

bool OverlappedEnd::Take(bool cancelled, uint8_t& byte)
{
    if (Complete(cancelled) != 1) {
        return false;
    }
    byte = m_byte;
    return true;
}

DWORD OverlappedEnd::Complete(bool cancelled)
{
    DWORD done = 0;
    const BOOL finished = GetOverlappedResult(m_handle.Get(), &m_overlapped, &done, TRUE);
    m_pending = false;
    if (!finished && !(cancelled && GetLastError() == ERROR_OPERATION_ABORTED)) {
        throw Failure("overlapped read failed");
    }
    return done;
}

size_t OverlappedEnd::ReadWaiting(uint8_t* buffer, size_t size)
{
    const DWORD wanted = WaitingBytes(m_handle.Get(), size);
    if (wanted == 0) {
        return 0;
    }
    m_overlapped = OVERLAPPED();
    m_overlapped.hEvent = m_event.Get();
    if (!ReadFile(m_handle.Get(), buffer, wanted, NULL, &m_overlapped) && GetLastError() != ERROR_IO_PENDING) {
        throw Failure("read failed");
    }
    m_pending = true;
    return Complete(false);
}
