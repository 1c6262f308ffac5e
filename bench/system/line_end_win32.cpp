#include "line_end_win32.h"

#include "bench_clock_win32.h"

#include <windows.h>

#include <stdexcept>

LineEnd::LineEnd(const std::string& name)
{
    const HANDLE handle =
        CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
    const DWORD error = GetLastError();
    m_handle.Reset(handle);
    if (!m_handle) {
        throw std::runtime_error("cannot open " + name + " (error " + std::to_string(error) + ")");
    }
}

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
    COMSTAT status = {};
    DWORD errors = 0;
    if (!ClearCommError(m_handle.Get(), &errors, &status) || status.cbInQue == 0) {
        return 0;
    }
    const DWORD wanted = static_cast<DWORD>(status.cbInQue < size ? status.cbInQue : size);
    DWORD got = 0;
    if (!ReadFile(m_handle.Get(), buffer, wanted, &got, NULL)) {
        throw std::runtime_error("read failed (error " + std::to_string(GetLastError()) + ")");
    }
    return got;
}

void LineEnd::Drain()
{
    uint8_t buffer[4096];
    double last = Seconds();
    while (Seconds() - last < 0.05) {
        if (ReadWaiting(buffer, sizeof buffer) > 0) {
            last = Seconds();
        } else {
            Sleep(1);
        }
    }
}
