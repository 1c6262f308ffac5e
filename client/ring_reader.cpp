#include "ring_reader.h"

#include "shared_port_area.h"

#include <algorithm>
#include <atomic>

namespace {

int32_t RingOffset(int64_t position)
{
    return static_cast<int32_t>(position % RING_SIZE);
}

}  // namespace

void RingReader::Announce(int32_t start, int32_t count)
{
    if (count < 1 || start < 0 || start >= RING_SIZE) {
        return;
    }
    int64_t streamOffset = 0;
    if (m_haveLast) {
        const int32_t lastEnd = RingOffset(int64_t{m_lastStart} + m_lastCount);
        // The copy for a second table entry names the stretch just announced;
        // a genuinely new burst starts where the last one ended.
        if (start == m_lastStart && count == m_lastCount && start != lastEnd) {
            return;
        }
        // Notifications the broker could not deliver leave a gap; the bytes
        // in it were written all the same, and may still be there.
        const int64_t gapOffset = m_lastStreamOffset + m_lastCount;
        const int32_t gap = RingDistance(lastEnd, start);
        if (gap > 0) {
            m_pending.push_back(Pending{lastEnd, gap, gapOffset, true});
        }
        streamOffset = gapOffset + gap;
    }
    m_pending.push_back(Pending{start, count, streamOffset, false});
    m_haveLast = true;
    m_lastStart = start;
    m_lastCount = count;
    m_lastStreamOffset = streamOffset;
}

RingBurst RingReader::ReadNext(const uint8_t* ring,
                               const std::function<int32_t()>& writePosAfterCopy)
{
    const Pending burst = m_pending.front();
    m_pending.pop_front();

    // A burst longer than the ring has already lost its head; copy the tail.
    const int32_t copied = std::min(burst.count, RING_SIZE);
    const int32_t copyStart = RingOffset(int64_t{burst.start} + (burst.count - copied));
    std::vector<uint8_t> bytes(static_cast<size_t>(copied));
    CopyFromRing(ring, copyStart, copied, bytes.data());

    // WritePos must be read after every byte of the copy.
    std::atomic_thread_fence(std::memory_order_acquire);
    const int32_t writePos = ClampRingPos(writePosAfterCopy());

    // How much the broker has written since the burst began: the bursts
    // announced after it, and whatever it has stored but not yet announced
    // (less than a ring's worth, or nobody could tell).
    const int64_t lastEnd = m_lastStreamOffset + m_lastCount;
    const int64_t written =
        lastEnd + RingDistance(RingOffset(int64_t{m_lastStart} + m_lastCount), writePos);
    // The broker stores WritePos after the bytes, so an append of up to one
    // read chunk may be under way beyond it and may have hit the copy.
    const int64_t reach = written - burst.streamOffset + READ_CHUNK;
    const int64_t lost = std::clamp<int64_t>(reach - RING_SIZE, 0, burst.count);

    RingBurst result;
    result.start = burst.start;
    result.count = burst.count;
    result.streamOffset = burst.streamOffset;
    result.lost = lost;
    result.unannounced = burst.unannounced;
    const int64_t dropped = lost - (burst.count - copied);
    if (dropped > 0) {
        bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(dropped));
    }
    result.bytes.swap(bytes);
    return result;
}

void RingReader::Reset()
{
    *this = RingReader();
}
