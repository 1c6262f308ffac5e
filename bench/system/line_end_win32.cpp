#include "line_end_win32.h"

#include <stdexcept>

OwnedHandle OpenLineEnd(const std::string& name, DWORD flags)
{
    OwnedHandle handle(CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, flags, NULL));
    if (!handle) {
        throw std::runtime_error("cannot open " + name + " (error " + std::to_string(GetLastError()) + ")");
    }
    return handle;
}

DWORD WaitingBytes(HANDLE port, size_t size)
{
    COMSTAT status = {};
    DWORD errors = 0;
    if (!ClearCommError(port, &errors, &status)) {
        return 0;
    }
    return static_cast<DWORD>(status.cbInQue < size ? status.cbInQue : size);
}

LineEnd::LineEnd(const std::string& name) : m_handle(OpenLineEnd(name, 0)) {}

void LineEnd::Write(const uint8_t* bytes, size_t count)
{
    size_t done = 0;
    while (done < count) {
        DWORD written = 0;
        if (!WriteFile(m_handle.Get(), bytes + done, static_cast<DWORD>(count - done), &written, NULL)) {
            throw std::runtime_error("write failed (error " + std::to_string(GetLastError()) + ")");
        }
        done += written;
    }
}

size_t LineEnd::ReadWaiting(uint8_t* buffer, size_t size)
{
    const DWORD wanted = WaitingBytes(m_handle.Get(), size);
    if (wanted == 0) {
        return 0;
    }
    DWORD got = 0;
    if (!ReadFile(m_handle.Get(), buffer, wanted, &got, NULL)) {
        throw std::runtime_error("read failed (error " + std::to_string(GetLastError()) + ")");
    }
    return got;
}
