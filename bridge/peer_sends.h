// What one peer sent for the port and the port has not taken yet, oldest
// first, and what becomes of it when a send fails. The port is slow, not
// lost, far more often than a send can tell: the broker answers a write its
// device did not take in time (a stalled reader, CTS held off) as it answers
// one on a line that is gone. So the bytes a send did not write are held:
// sent again, in order and before anything the peer sends later, while the
// peer is not read, so that TCP holds the sender back rather than the bridge
// dropping its bytes. They are dropped only when the connection goes, the
// broker's status says its line is down, or the hold (--hold) passes without
// the port taking any of them; the caller logs them then. Portable: times are
// the caller's millisecond clock (GetTickCount), compared across its wrap.
#pragma once

#include "client_error.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// After a send that wrote none of its bytes, the wait before the next: a
// line that refuses at once is not asked again in a busy loop, while a
// stalled one takes as long as the broker's write bound per send anyway.
const uint32_t RESEND_PAUSE_MS = 100;

// Whether the bytes a failed send did not write may be sent again: not
// after a reply that never came, since the broker may have written them
// after all (a second send would write them twice), nor once the broker has
// gone.
bool MaySendAgain(ClientErrorKind kind);

class PeerSends {
public:
    // Bytes read from the peer, after those it sent before.
    void Add(const uint8_t* data, size_t size);

    // Every byte not yet written, Front() the oldest, valid until the next
    // change: what the next send carries, all of it.
    const uint8_t* Front() const { return m_bytes.data(); }
    size_t Size() const { return m_bytes.size(); }

    // A send of all Size() bytes has begun; until it Ended, none of them is
    // offered again.
    void Began();
    size_t Sending() const { return m_sending; }

    // The send has ended: written of its bytes reached the port, the first
    // ones. The rest is held (failure says why, for the log) when again is
    // true, or dropped, and counted in the result, when not.
    size_t Ended(size_t written, bool again, const std::string& failure, uint32_t nowMs);

    // Some of the bytes wait to be sent again: the peer is not to be read.
    bool Held() const { return m_held; }

    // A held send to be made again now: at once after one that wrote some
    // of its bytes, RESEND_PAUSE_MS after one that wrote none.
    bool ResendDue(uint32_t nowMs) const;

    // Of two held peers due, whether this one has waited longer.
    bool WaitedLonger(const PeerSends& other, uint32_t nowMs) const;

    // Drops the held bytes when their time is up (the line is down, or holdMs
    // passed without the port taking any of them), with why for the log;
    // otherwise keeps them and returns 0.
    size_t GiveUp(bool lineUp, uint32_t holdMs, uint32_t nowMs, std::string& why);

    // Drops every byte not written, as the connection goes, with why for the
    // log: the count, 0 when there were none.
    size_t Drop(std::string& why);

private:
    void Written(size_t count);
    size_t DropAll();

    // A send carries them all, so they are seldom more than one read's worth
    // and a written front is simply erased.
    std::vector<uint8_t> m_bytes;
    size_t m_sending = 0;
    bool m_held = false;
    std::string m_failure;     // the last send's, while held
    uint32_t m_heldSinceMs = 0;  // the port last took any of them, or the first failure
    uint32_t m_lastEndMs = 0;
    bool m_lastWroteAny = false;
};

// "127.0.0.1:50123: 2048 bytes it sent did not reach the port: why".
std::string UnsentLine(const std::string& peer, uint64_t count, const std::string& why);
