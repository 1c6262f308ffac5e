// A client's own reading of the broker's receive ring. The broker tells every
// registered client of each burst it appends (WM_BROKER_DATA: start offset and
// count) but keeps no read position for anyone, and it never waits for a slow
// reader: a client that falls more than a ring's worth behind finds its bytes
// overwritten, and one whose queue refused notifications is never told of
// some bursts. RingReader keeps the client's place in the stream of bursts,
// reads the bytes between two bursts that do not meet, and hands out only
// bytes that were still intact when they were copied, reporting the rest as
// lost. Positions alone cannot tell whole laps of the ring that went by
// unannounced: such a gap counts as what it is short of a lap.
//
// Portable: works on any byte array laid out like RingData, so the arithmetic is
// tested without Windows.
#pragma once

#include "shared_port_area.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

struct RingBurst {
    int32_t start = 0;         // ring offset at which the broker stored the burst
    int32_t count = 0;         // bytes the broker announced
    int64_t streamOffset = 0;  // where the burst begins in all this reader was told of
    int64_t lost = 0;          // leading bytes not handed out: overwritten, or about to be
    std::vector<uint8_t> bytes;  // the last count - lost bytes of the burst
    // No notification named these bytes: they lie between the last burst
    // this reader was told of and the next, where the broker's notifications
    // of one or more bursts never came. Handed out as a burst of their own,
    // lost counted as for any other.
    bool unannounced = false;
};

class RingReader {
public:
    // Notes one notification, in the order they arrived. A count below 1 is
    // ignored, and so is the second of two identical notifications in a row
    // that the broker posts when the client stands twice in its table. A
    // burst that does not start where the last one ended is preceded by an
    // unannounced one of the bytes between.
    void Announce(int32_t start, int32_t count);

    bool HasPending() const { return !m_pending.empty(); }

    // Copies the oldest announced burst out of ring (RING_SIZE bytes, wrapping
    // at its end), then calls writePosAfterCopy for the broker's WritePos. From
    // how far the broker has written past the burst it works out which bytes
    // may have been overwritten before or while they were copied and drops
    // them from the front. Call only when HasPending().
    RingBurst ReadNext(const uint8_t* ring, const std::function<int32_t()>& writePosAfterCopy);

    // Forgets every pending burst and the place in the stream, as for a client
    // that has just (re)registered.
    void Reset();

private:
    struct Pending {
        int32_t start;
        int32_t count;
        int64_t streamOffset;
        bool unannounced;
    };
    std::deque<Pending> m_pending;
    bool m_haveLast = false;
    int32_t m_lastStart = 0;
    int32_t m_lastCount = 0;
    int64_t m_lastStreamOffset = 0;
};
