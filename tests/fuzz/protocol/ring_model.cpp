#include "ring_model.h"

#include "broker_protocol.h"
#include "fuzz_failure.h"
#include "shared_port_area.h"

#include <algorithm>
#include <cstring>

RingModel::RingModel(std::vector<uint8_t>& ring) : m_ring(ring)
{
    g_sharedArea->WritePos = 0;
}

void RingModel::StoreWritePos(int32_t value)
{
    g_sharedArea->WritePos = value;
    m_writePos = value;
    m_appended = false;
}

int32_t RingModel::Append(const std::vector<uint8_t>& arrived, size_t total)
{
    const int32_t start = m_writePos >= 0 && m_writePos < RING_SIZE ? m_writePos : 0;
    m_writePos = static_cast<int32_t>((static_cast<size_t>(start) + total) %
                                      static_cast<size_t>(RING_SIZE));
    m_appended = true;
    m_burstStart = start;
    m_burst.assign(arrived.begin(), arrived.begin() + static_cast<std::ptrdiff_t>(total));
    return start;
}

void RingModel::CheckBurst(int step)
{
    if (m_burstStart < 0) {
        return;
    }
    const size_t ringSize = static_cast<size_t>(RING_SIZE);
    const size_t total = m_burst.size();
    const size_t first = total > ringSize ? total - ringSize : 0;
    const size_t at = (static_cast<size_t>(m_burstStart) + first) % ringSize;
    const size_t beforeWrap = std::min(total - first, ringSize - at);
    const uint8_t* arrived = m_burst.data() + first;
    if (std::memcmp(g_sharedArea->RingData + at, arrived, beforeWrap) != 0 ||
        std::memcmp(g_sharedArea->RingData, arrived + beforeWrap, total - first - beforeWrap) !=
            0) {
        Fail(step, "an announced byte is not in the ring as it arrived");
    }
    std::memcpy(m_ring.data() + at, arrived, beforeWrap);
    std::memcpy(m_ring.data(), arrived + beforeWrap, total - first - beforeWrap);
}

void RingModel::Check(int step) const
{
    if (g_sharedArea->WritePos != m_writePos) {
        Fail(step, "WritePos differs from the model's");
    }
    if (m_appended && (m_writePos < 0 || m_writePos >= RING_SIZE)) {
        Fail(step, "WritePos is outside the ring after an append");
    }
}

void RingModel::CheckAll(int step) const
{
    if (std::memcmp(g_sharedArea->RingData, m_ring.data(), m_ring.size()) != 0) {
        Fail(step, "the ring differs from the bytes that arrived");
    }
}
