#include "send_backlog.h"

#include <cassert>

bool SendBacklog::Append(const uint8_t* data, size_t size)
{
    if (size > m_limit - Size()) {
        return false;
    }
    // The consumed front is given back only when it is at least as large as
    // what remains, so each byte is moved at most once on average.
    if (m_taken > 0 && m_taken >= Size()) {
        m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(m_taken));
        m_taken = 0;
    }
    m_bytes.insert(m_bytes.end(), data, data + size);
    return true;
}

void SendBacklog::Consume(size_t count)
{
    assert(count <= Size());
    m_taken += count;
    if (m_taken == m_bytes.size()) {
        Clear();
    }
}

void SendBacklog::Clear()
{
    m_bytes.clear();
    m_taken = 0;
}
