#include "shared_port_area.h"

#include <atomic>
#include <cstdio>
#include <cstring>

SharedPortArea* g_sharedArea = nullptr;

bool SharedAreaName(int portNumber, char* name, size_t size)
{
    int written = std::snprintf(name, size, "TALVIREN_%d_", portNumber);
    return written > 0 && static_cast<size_t>(written) < size;
}

int32_t ClampRingPos(int32_t pos)
{
    return (pos >= 0 && pos < RING_SIZE) ? pos : 0;
}

int32_t RingStartPos()
{
    return ClampRingPos(g_sharedArea->WritePos);
}

int32_t RingDistance(int32_t from, int32_t to)
{
    const int32_t distance = to - from;
    return distance >= 0 ? distance : distance + RING_SIZE;
}

void CopyFromRing(const uint8_t* ring, int32_t start, int32_t count, uint8_t* out)
{
    const int32_t first = count < RING_SIZE - start ? count : RING_SIZE - start;
    std::memcpy(out, ring + start, static_cast<size_t>(first));
    std::memcpy(out + first, ring, static_cast<size_t>(count - first));
}

int32_t RingWrite(const uint8_t* data, int32_t length)
{
    const int32_t pos = RingStartPos();
    if (length <= 0 || length > RING_SIZE) {
        return pos;
    }
    const int32_t end = pos + length;
    int32_t next;
    if (end < RING_SIZE) {
        std::memcpy(g_sharedArea->RingData + pos, data, static_cast<size_t>(length));
        next = end;
    } else {
        const int32_t first = RING_SIZE - pos;
        std::memcpy(g_sharedArea->RingData + pos, data, static_cast<size_t>(first));
        std::memcpy(g_sharedArea->RingData, data + first, static_cast<size_t>(end - RING_SIZE));
        next = end - RING_SIZE;
    }
    // Readers in other processes take WritePos as the sign that the bytes are
    // there, so the store must not move ahead of the copies.
    std::atomic_thread_fence(std::memory_order_release);
    g_sharedArea->WritePos = next;
    return pos;
}
