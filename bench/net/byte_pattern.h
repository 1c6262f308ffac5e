// The byte stream every measurement sends and checks: position n of a stream
// holds PatternByte(n), so a byte lost, doubled or moved shows at once. The
// period is prime, so a shift by anything short of it never matches.
// Portable; header only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class BytePattern {
public:
    static constexpr size_t PERIOD = 65521;

    // Over telnet a bare CR may be followed by a NUL that the far side drops
    // (RFC 854), so a telnet stream carries no CR; 0xFF stays, to be escaped.
    explicit BytePattern(bool withoutCarriageReturn)
    {
        uint32_t state = 0x9E3779B9u;
        for (size_t i = 0; i < PERIOD; ++i) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            uint8_t byte = static_cast<uint8_t>(state >> 24);
            if (withoutCarriageReturn && byte == '\r') {
                byte = '\n';
            }
            m_bytes[i] = byte;
        }
    }

    uint8_t At(uint64_t position) const { return m_bytes[static_cast<size_t>(position % PERIOD)]; }

    // Copies the stream's bytes from `position` on into out[0..count).
    void Fill(uint64_t position, uint8_t* out, size_t count) const
    {
        for (size_t i = 0; i < count; ++i) {
            out[i] = At(position + i);
        }
    }

    // The first position in [position, position + count) whose byte is not
    // the stream's, or position + count when all are.
    uint64_t FirstMismatch(uint64_t position, const uint8_t* bytes, size_t count) const
    {
        size_t index = static_cast<size_t>(position % PERIOD);
        for (size_t i = 0; i < count; ++i) {
            if (bytes[i] != m_bytes[index]) {
                return position + i;
            }
            if (++index == PERIOD) {
                index = 0;
            }
        }
        return position + count;
    }

private:
    std::array<uint8_t, PERIOD> m_bytes{};
};
