#include "joined_thread_win32.h"

#include "bench_setup.h"

#include <windows.h>

#include <string>
#include <thread>
#include <utility>

// What the thread and its owner both reach: held by both, so that a thread
// left to the process's end never touches a freed flag.
struct JoinedThread::Shared {
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    std::exception_ptr failure;  // written by the thread before done
    std::thread thread;
};

namespace {

// What a stopped thread threw is not thrown again, the scope being left by a
// failure of its own; it may still be what that failure came from.
void SayDroppedFailure(const std::exception_ptr& failure)
{
    if (!failure) {
        return;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        Progress(std::string("beside the failure below, a thread of the benchmark failed: ") + error.what());
    } catch (...) {
        Progress("beside the failure below, a thread of the benchmark failed");
    }
}

}  // namespace

JoinedThread::JoinedThread(Work work, std::function<void()> unblock)
    : m_shared(std::make_shared<Shared>()), m_unblock(std::move(unblock))
{
    std::shared_ptr<Shared> shared = m_shared;
    m_shared->thread = std::thread([shared, work]() {
        try {
            work(shared->stop);
        } catch (...) {
            shared->failure = std::current_exception();
        }
        shared->done = true;
    });
}

JoinedThread::~JoinedThread() { Stop(); }

void JoinedThread::Join()
{
    if (m_joined) {
        return;
    }
    m_shared->thread.join();
    m_joined = true;
    if (m_shared->failure) {
        std::rethrow_exception(m_shared->failure);
    }
}

void JoinedThread::Stop()
{
    if (m_joined) {
        return;
    }
    m_shared->stop = true;
    for (DWORD waited = 0; !m_shared->done && waited < BENCH_WAIT_MS; ++waited) {
        if (m_unblock) {
            m_unblock();
        }
        Sleep(1);
    }
    if (m_shared->done) {
        m_shared->thread.join();
        SayDroppedFailure(m_shared->failure);
    } else {
        Progress("a thread of the benchmark is still blocked " + std::to_string(BENCH_WAIT_MS / 1000) +
                 " s after it was told to stop; it is left to the end of the process");
        m_shared->thread.detach();
    }
    m_joined = true;
}
