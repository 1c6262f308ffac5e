#include "peer_process_win32.h"

#include "bench_messages_win32.h"
#include "clock_win32.h"
#include "exe_dir_win32.h"
#include "process_start_win32.h"

#include <stdexcept>
#include <string>
#include <utility>

PeerProcess::PeerProcess(const std::string& arguments)
{
    StartedProcess started;
    std::string error;
    if (!StartProcess("\"" + ExeDir() + "bench_peer.exe\" " + std::to_string(GetCurrentThreadId()) + " " + arguments,
                      nullptr, started, error)) {
        throw std::runtime_error("cannot start bench_peer.exe: " + error);
    }
    m_process = std::move(started.process);
    MSG msg;
    const double giveUp = Seconds() + 20;
    while (!PeekMessageA(&msg, NULL, BENCH_HELLO, BENCH_HELLO, PM_REMOVE)) {
        if (Seconds() > giveUp) {
            TerminateProcess(m_process.Get(), 1);
            throw std::runtime_error("bench_peer.exe did not say hello");
        }
        MsgWaitForMultipleObjects(0, NULL, FALSE, 10, QS_POSTMESSAGE);
    }
    m_threadId = static_cast<DWORD>(msg.wParam);
}

PeerProcess::~PeerProcess()
{
    PostThreadMessageA(m_threadId, BENCH_STOP, 0, 0);
    if (WaitForSingleObject(m_process.Get(), 5000) != WAIT_OBJECT_0) {
        TerminateProcess(m_process.Get(), 1);
    }
}

void PeerProcess::Kill()
{
    TerminateProcess(m_process.Get(), 1);
    WaitForSingleObject(m_process.Get(), 20000);
}
