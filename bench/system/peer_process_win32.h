// bench_peer.exe, started from beside this program: the bare ping-pong peer
// of the round-trip figure and the idle wine process of the memory figure.
#pragma once

#include "owned_handle_win32.h"

#include <windows.h>

class PeerProcess {
public:
    // Starts the peer and waits until it has told its thread id. Throws
    // std::runtime_error when it cannot be started or does not say hello.
    PeerProcess();
    // Tells the peer to stop, and ends it if it will not.
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    DWORD ThreadId() const { return m_threadId; }
    HANDLE Process() const { return m_process.Get(); }

private:
    OwnedHandle m_process;
    OwnedHandle m_thread;
    DWORD m_threadId = 0;
};
