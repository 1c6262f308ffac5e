// A thread of the benchmark that ends with the scope that started it, however
// that scope is left. An exception that unwinds past a joinable std::thread
// ends the program through std::terminate, and the failure that started the
// unwinding is never seen; so every thread of the system benchmark is one of
// these.
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <memory>

class JoinedThread {
public:
    // The work checks `stop` between its pieces and returns soon once it is
    // set.
    using Work = std::function<void(const std::atomic<bool>& stop)>;

    // Starts `work` on a thread of its own. `unblock`, when given, is called
    // about every millisecond while a stop waits for the work to return: it
    // ends what the work may be blocked in, such as a write to a full line
    // whose reader, a broker without push, reads only when ticked. It must
    // not throw.
    explicit JoinedThread(Work work, std::function<void()> unblock = nullptr);
    // Stop(); what the work threw is not thrown again, the scope being left
    // by a failure of its own or after Join, but is said on standard error.
    ~JoinedThread();
    JoinedThread(const JoinedThread&) = delete;
    JoinedThread& operator=(const JoinedThread&) = delete;

    // Waits for the work to return by itself, then throws what it threw.
    void Join();

    // Sets the work's flag and waits, calling `unblock`, until it returns.
    // A work still blocked after the benchmark's longest wait is left to the
    // process's end (said on standard error), so that the failure that stops
    // the run still reaches main with its message.
    void Stop();

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    std::function<void()> m_unblock;
    bool m_joined = false;
};
