// One end of the virtual serial line, opened as a Windows program opens a
// port: the broker's end for the bare baselines, the far end for the device.
// Also what every way of holding an end shares (OverlappedEnd as well): the
// open, the rule that a read asks only for what waits, and the drain.
#pragma once

#include "clock_win32.h"
#include "owned_handle_win32.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

// Opens a line end by its COM name, with `flags` (0, or FILE_FLAG_OVERLAPPED)
// for CreateFileA. Throws std::runtime_error, with the system's error code,
// when it cannot.
OwnedHandle OpenLineEnd(const std::string& name, DWORD flags);

// How many bytes a read of at most `size` may ask for at the port: those that
// wait, never more, since a read on a pty blocks until it has all it asked
// for. 0 when none wait, or when the port will not tell.
DWORD WaitingBytes(HANDLE port, size_t size);

class LineEnd {
public:
    // Throws as OpenLineEnd does.
    explicit LineEnd(const std::string& name);

    // Writes every byte, however many writes it takes. Throws on failure.
    void Write(const uint8_t* bytes, size_t count);

    // Reads what waits (WaitingBytes); 0 when nothing waits. Throws when a
    // read fails.
    size_t ReadWaiting(uint8_t* buffer, size_t size);

private:
    OwnedHandle m_handle;
};

// Throws away whatever an earlier run left at `end`, a LineEnd or an
// OverlappedEnd: reads until the line has been quiet for 50 ms.
template <typename End>
void Drain(End& end)
{
    uint8_t buffer[4096];
    double last = Seconds();
    while (Seconds() - last < 0.05) {
        if (end.ReadWaiting(buffer, sizeof buffer) > 0) {
            last = Seconds();
        } else {
            Sleep(1);
        }
    }
}

// Throws away what waits at `end` now, and never throws: what lets a writer
// blocked on a full line end once the reader at `end` has failed
// (JoinedThread's unblock).
template <typename End>
void DrainOnce(End& end) noexcept
{
    uint8_t buffer[4096];
    try {
        end.ReadWaiting(buffer, sizeof buffer);
    } catch (...) {
    }
}
