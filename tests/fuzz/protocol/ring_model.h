// The receive ring and WritePos as the rules leave them: where each burst
// goes, and every byte the ring must hold. The ring carries over from input
// to input, as the shared block does, and so does the model's copy of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class RingModel {
public:
    // ring: the model's copy, as long-lived as the block and equal to it.
    // Puts WritePos at 0.
    explicit RingModel(std::vector<uint8_t>& ring);

    // A client storing value, which may lie outside the ring.
    void StoreWritePos(int32_t value);
    // The first total bytes of arrived appended as one burst: returns where
    // it starts, and WritePos() is where the next one will.
    int32_t Append(const std::vector<uint8_t>& arrived, size_t total);
    int32_t WritePos() const { return m_writePos; }

    // No burst appended yet in this step.
    void Begin() { m_burstStart = -1; }
    // The burst appended in this step must be in the ring as it arrived
    // (only its last RING_SIZE bytes, when it was longer than the ring).
    void CheckBurst(int step);
    // WritePos where the model puts it, and inside the ring after an append.
    void Check(int step) const;
    // Every byte of the ring, those outside the announced bursts too: once,
    // at the end of an input.
    void CheckAll(int step) const;

private:
    std::vector<uint8_t>& m_ring;
    int32_t m_writePos = 0;
    bool m_appended = false;
    int32_t m_burstStart = -1;
    std::vector<uint8_t> m_burst;
};
