// bench_peer.exe, started from beside this program: the bare ping-pong peer
// of the round-trip figure and the idle wine process of the memory figure.
#pragma once

#include "owned_handle_win32.h"

#include <windows.h>

#include <string>

class PeerProcess {
public:
    // Starts the peer and waits until it has told its thread id. Throws
    // std::runtime_error when it cannot be started or does not say hello.
    // arguments, when given, end its command line: a mark for the Unix side
    // to find it by (unix_side_win32.h), or its --woken-by mode.
    explicit PeerProcess(const std::string& arguments = "");
    // Tells the peer to stop, and ends it if it will not.
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    DWORD ThreadId() const { return m_threadId; }
    HANDLE Process() const { return m_process.Get(); }

    // Ends the peer at once, as a client that crashes ends, and waits for
    // its end.
    void Kill();

private:
    // No handle to its thread is kept: one held keeps an ended thread known
    // to wine, which then refuses posts to it as Windows does (1444), where
    // it refuses posts to a thread that is gone with 87.
    OwnedHandle m_process;
    DWORD m_threadId = 0;
};
