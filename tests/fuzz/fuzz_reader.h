// A fuzz input read front to back, the same way by every fuzz target: an
// input that runs out reads as zeros, so every input, however short, decodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Empty() const { return pos_ >= size_; }
    uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    // Little-endian; the reads are sequenced so that every compiler decodes
    // an input alike.
    uint32_t U16()
    {
        const uint32_t low = Byte();
        return low | static_cast<uint32_t>(Byte()) << 8;
    }
    uint32_t U32()
    {
        const uint32_t low = U16();
        return low | U16() << 16;
    }
    std::vector<uint8_t> Take(size_t count)
    {
        std::vector<uint8_t> taken;
        for (size_t i = 0; i < count; ++i) {
            taken.push_back(Byte());
        }
        return taken;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};
