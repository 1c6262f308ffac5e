#include "kept_threads_win32.h"

#include "broker_messaging_win32.h"
#include "client_error.h"
#include "kept_threads.h"

#include <windows.h>

#include <string>

namespace {

// Constant-initialised, so they are there before any constructor of the
// program runs, and have nothing to undo at its end: a kept handle lives
// as long as the program.
SRWLOCK g_lock = SRWLOCK_INIT;
KeptThreads g_kept;

class Locked {
public:
    Locked() { AcquireSRWLockExclusive(&g_lock); }
    ~Locked() { ReleaseSRWLockExclusive(&g_lock); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

void Close(const KeptThread& kept)
{
    CloseHandle(static_cast<HANDLE>(kept.thread));
    CloseHandle(static_cast<HANDLE>(kept.broker));
}

}  // namespace

KeepingPlace::KeepingPlace()
{
    Locked lock;
    g_kept.LetGoWhere([](const KeptThread& kept) { return HasEnded(static_cast<HANDLE>(kept.broker)); },
                      Close);
    if (!g_kept.Reserve()) {
        m_set = false;
        throw ClientError(ClientErrorKind::TimedOut,
                          "nothing more is asked: " + std::to_string(KeptThreads::MOST) +
                              " threads of this program are kept, each owed an answer by a broker "
                              "that has not answered since, so that no new thread takes that answer "
                              "for its own");
    }
}

KeepingPlace::~KeepingPlace()
{
    if (m_set) {
        Locked lock;
        g_kept.Unreserve();
    }
}

void KeepingPlace::Keep(OwnedHandle thread, uint32_t brokerThreadId, uint32_t brokerProcessId)
{
    OwnedHandle broker(OpenThread(SYNCHRONIZE | THREAD_QUERY_LIMITED_INFORMATION, FALSE, brokerThreadId));
    if (!m_set || !StillRuns(broker.Get(), brokerProcessId)) {
        return;
    }
    Locked lock;
    if (g_kept.Keep(thread.Get(), broker.Get(), brokerThreadId)) {
        thread.Release();
        broker.Release();
        m_set = false;
    }
}

uint64_t KeepingMark()
{
    Locked lock;
    return g_kept.Mark();
}

void BrokerAnsweredSince(uint32_t brokerThreadId, uint64_t mark)
{
    Locked lock;
    g_kept.Answered(brokerThreadId, mark, Close);
}
