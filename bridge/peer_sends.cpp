#include "peer_sends.h"

#include "bridge_log.h"

#include <cassert>

bool MaySendAgain(ClientErrorKind kind)
{
    return kind != ClientErrorKind::TimedOut && kind != ClientErrorKind::BrokerGone;
}

void PeerSends::Add(const uint8_t* data, size_t size)
{
    m_bytes.insert(m_bytes.end(), data, data + size);
}

void PeerSends::Began()
{
    assert(m_sending == 0);
    m_sending = Size();
}

size_t PeerSends::Ended(size_t written, bool again, const std::string& failure, uint32_t nowMs)
{
    assert(written <= m_sending);
    const size_t unwritten = m_sending - written;
    m_sending = 0;
    Written(written);
    if (unwritten == 0) {
        m_held = false;
        m_failure.clear();
        return 0;
    }
    if (!again) {
        // Only the send's own bytes: what the peer sent after them still goes.
        m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(unwritten));
        m_held = false;
        m_failure.clear();
        return unwritten;
    }
    // The hold counts from the last time the port took any of them: a slow
    // device that takes a little each time is still taking them.
    if (!m_held || written > 0) {
        m_heldSinceMs = nowMs;
    }
    m_held = true;
    m_failure = failure;
    m_lastEndMs = nowMs;
    m_lastWroteAny = written > 0;
    return 0;
}

bool PeerSends::ResendDue(uint32_t nowMs) const
{
    return m_held && m_sending == 0 && (m_lastWroteAny || nowMs - m_lastEndMs >= RESEND_PAUSE_MS);
}

bool PeerSends::WaitedLonger(const PeerSends& other, uint32_t nowMs) const
{
    return nowMs - m_lastEndMs > nowMs - other.m_lastEndMs;
}

size_t PeerSends::GiveUp(bool lineUp, uint32_t holdMs, uint32_t nowMs, std::string& why)
{
    if (!m_held || m_sending != 0) {
        return 0;
    }
    if (!lineUp) {
        why = m_failure + "; given up: the broker's line is down";
    } else if (nowMs - m_heldSinceMs >= holdMs) {
        why = m_failure + "; given up after " + std::to_string(holdMs) + " ms (--hold)";
    } else {
        return 0;
    }
    return DropAll();
}

size_t PeerSends::Drop(std::string& why)
{
    assert(m_sending == 0);
    why = (m_failure.empty() ? std::string("none sent yet") : m_failure) + "; given up: the connection closed";
    return DropAll();
}

void PeerSends::Written(size_t count)
{
    m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

size_t PeerSends::DropAll()
{
    const size_t dropped = Size();
    m_bytes.clear();
    m_held = false;
    m_failure.clear();
    return dropped;
}

std::string UnsentLine(const std::string& peer, uint64_t count, const std::string& why)
{
    return peer + ": " + ByteCount(count) + " it sent did not reach the port: " + why;
}
