// The bytes one connection is owed and its socket has not taken yet, up to a
// limit: a peer that stops reading must cost the bridge no more than that,
// and never hold up the broker or the other peers. Portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

// What a run of owed bytes is: serial data from the port, which a purge the
// peer asks for drops, or the bridge's own telnet messages (negotiations,
// answers, modem-state notices), which a purge never touches: a peer that
// missed one would wait for it, or read the rest of a message as data.
enum class Owed { Data, Message };

class SendBacklog {
public:
    explicit SendBacklog(size_t limit) : m_limit(limit) {}

    // Queues the bytes after those queued already. False, queueing none of
    // them, when they would take the backlog past its limit.
    bool Append(const uint8_t* data, size_t size, Owed kind = Owed::Data);
    bool Append(const std::vector<uint8_t>& bytes, Owed kind = Owed::Data)
    {
        return Append(bytes.data(), bytes.size(), kind);
    }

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

    // Drops the data not yet taken, for a telnet peer (whose data has every
    // 0xFF doubled), and returns how many bytes that was. Every message
    // stays whole, in its place, and so does the second 0xFF of a pair whose
    // first the socket took.
    size_t DropData();

private:
    struct Run {
        Owed kind;
        size_t size;
    };

    size_t m_limit;
    std::vector<uint8_t> m_bytes;
    size_t m_taken = 0;    // bytes at the front of m_bytes already consumed
    std::deque<Run> m_runs;  // what the bytes not yet taken are, oldest first
    // The socket took the first 0xFF of a doubled one, and not the second,
    // which is the front byte now.
    bool m_halfEscape = false;
};
