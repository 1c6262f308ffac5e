#include "queue_ready_win32.h"

#include <chrono>

void QueueReady::Announce()
{
    MSG msg;
    PeekMessageA(&msg, NULL, WM_USER, WM_USER, PM_NOREMOVE);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_threadId = GetCurrentThreadId();
    }
    m_told.notify_all();
}

uint32_t QueueReady::WaitForId(DWORD timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_told.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_threadId != 0; });
    return m_threadId;
}
