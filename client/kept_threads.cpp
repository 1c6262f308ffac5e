#include "kept_threads.h"

#include <cassert>

bool KeptThreads::Reserve()
{
    if (m_count + m_reserved >= MOST) {
        return false;
    }
    ++m_reserved;
    return true;
}

void KeptThreads::Unreserve()
{
    assert(m_reserved > 0);
    --m_reserved;
}

bool KeptThreads::Keep(void* thread, void* broker, uint32_t brokerThreadId)
{
    if (m_reserved == 0 || m_count >= MOST) {
        return false;
    }
    --m_reserved;
    m_threads[m_count++] = KeptThread{thread, broker, brokerThreadId, ++m_kept};
    return true;
}
