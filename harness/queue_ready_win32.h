// The start of a thread that is to receive thread messages: a post to it
// fails until it has a message queue, so it tells its id only once it has
// one, and the thread that started it waits for that word.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>

class QueueReady {
public:
    // On the new thread: makes its queue and tells its id.
    void Announce();
    // On the starting thread: the new thread's id once told; 0 when it was
    // not told within timeoutMs.
    uint32_t WaitForId(DWORD timeoutMs);

private:
    std::mutex m_mutex;
    std::condition_variable m_told;
    uint32_t m_threadId = 0;
};
