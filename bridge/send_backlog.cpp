#include "send_backlog.h"

#include <cassert>
#include <cstring>

namespace {

const uint8_t ESCAPE = 0xFF;

}  // namespace

bool SendBacklog::Append(const uint8_t* data, size_t size, Owed kind)
{
    if (size > m_limit - Size()) {
        return false;
    }
    if (size == 0) {
        return true;
    }
    // The consumed front is given back only when it is at least as large as
    // what remains, so each byte is moved at most once on average.
    if (m_taken > 0 && m_taken >= Size()) {
        m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(m_taken));
        m_taken = 0;
    }
    m_bytes.insert(m_bytes.end(), data, data + size);
    if (!m_runs.empty() && m_runs.back().kind == kind) {
        m_runs.back().size += size;
    } else {
        m_runs.push_back(Run{kind, size});
    }
    return true;
}

void SendBacklog::Consume(size_t count)
{
    assert(count <= Size());
    while (count > 0) {
        Run& run = m_runs.front();
        const size_t taken = count < run.size ? count : run.size;
        if (run.kind == Owed::Data) {
            // Where the last doubled 0xFF taken stands: whole, or cut after
            // its first byte.
            const uint8_t* at = Front();
            const uint8_t* const end = at + taken;
            if (m_halfEscape) {
                m_halfEscape = false;
                ++at;
            }
            while (at < end) {
                const void* escape = std::memchr(at, ESCAPE, static_cast<size_t>(end - at));
                if (escape == nullptr) {
                    break;
                }
                at = static_cast<const uint8_t*>(escape) + 2;
                m_halfEscape = at > end;
            }
        }
        m_taken += taken;
        count -= taken;
        run.size -= taken;
        if (run.size == 0) {
            m_runs.pop_front();
            m_halfEscape = false;
        }
    }
    if (m_taken == m_bytes.size()) {
        Clear();
    }
}

void SendBacklog::Clear()
{
    m_bytes.clear();
    m_taken = 0;
    m_runs.clear();
    m_halfEscape = false;
}

size_t SendBacklog::DropData()
{
    std::vector<uint8_t> kept;
    std::deque<Run> keptRuns;
    size_t dropped = 0;
    const uint8_t* at = Front();
    for (const Run& run : m_runs) {
        // The half of an escape the peer has begun to read is data it would
        // otherwise take for a command.
        const size_t keep = run.kind == Owed::Message ? run.size
                            : at == Front() && m_halfEscape ? 1
                                                            : 0;
        kept.insert(kept.end(), at, at + keep);
        dropped += run.size - keep;
        if (keep > 0) {
            if (!keptRuns.empty() && keptRuns.back().kind == run.kind) {
                keptRuns.back().size += keep;
            } else {
                keptRuns.push_back(Run{run.kind, keep});
            }
        }
        at += run.size;
    }
    const bool halfEscape = m_halfEscape;
    m_bytes.swap(kept);
    m_taken = 0;
    m_runs.swap(keptRuns);
    m_halfEscape = halfEscape && !m_runs.empty() && m_runs.front().kind == Owed::Data;
    return dropped;
}
