// The broker's end of the virtual line held as a push broker holds its port:
// opened for overlapped I/O, with the time-outs under which a read returns at
// once what waits, or, when nothing does, stays pending until a byte comes.
// The bare baselines of push mode wait on it as the broker waits on its port.
#pragma once

#include "owned_handle_win32.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

class OverlappedEnd {
public:
    // Throws std::runtime_error, with the system's error code, when the end
    // cannot be opened (as OpenLineEnd) or its time-outs set.
    explicit OverlappedEnd(const std::string& name);
    // A read still pending is cancelled and waited for.
    ~OverlappedEnd();
    OverlappedEnd(const OverlappedEnd&) = delete;
    OverlappedEnd& operator=(const OverlappedEnd&) = delete;

    // Starts a one-byte read; Event() is set once it has ended. Throws when
    // the read cannot be started.
    void Arm();
    HANDLE Event() const { return m_event.Get(); }
    // Ends the armed read, cancelling it if it has not ended within waitMs;
    // true, with the byte, when it took one. Throws when it failed.
    bool Finish(DWORD waitMs, uint8_t& byte);
    // Finish for a read known to have ended (a wait found Event() set):
    // takes its result without looking at the event again.
    bool Collect(uint8_t& byte);

    // Reads what waits (WaitingBytes); 0 when nothing waits. Throws when a
    // read fails.
    size_t ReadWaiting(uint8_t* buffer, size_t size);

private:
    bool Take(bool cancelled, uint8_t& byte);
    DWORD Complete(bool cancelled);

    OwnedHandle m_handle;
    OwnedHandle m_event;
    OVERLAPPED m_overlapped = {};
    bool m_pending = false;
    uint8_t m_byte = 0;
};
