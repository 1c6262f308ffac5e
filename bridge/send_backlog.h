// The bytes one connection is owed and its socket has not taken yet, up to a
// limit: a peer that stops reading must cost the bridge no more than that,
// and never hold up the broker or the other peers. Portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class SendBacklog {
public:
    explicit SendBacklog(size_t limit) : m_limit(limit) {}

    // Queues the bytes after those queued already. False, queueing none of
    // them, when they would take the backlog past its limit.
    bool Append(const uint8_t* data, size_t size);
    bool Append(const std::vector<uint8_t>& bytes) { return Append(bytes.data(), bytes.size()); }

    // The oldest bytes not yet taken, Size() of them, contiguous; valid until
    // the next change.
    const uint8_t* Front() const { return m_bytes.data() + m_taken; }
    size_t Size() const { return m_bytes.size() - m_taken; }
    bool Empty() const { return Size() == 0; }
    size_t Limit() const { return m_limit; }

    // Drops the count oldest bytes, as a socket took them; at most Size().
    void Consume(size_t count);

    // Drops every byte queued.
    void Clear();

private:
    size_t m_limit;
    std::vector<uint8_t> m_bytes;
    size_t m_taken = 0;  // bytes at the front of m_bytes already consumed
};
