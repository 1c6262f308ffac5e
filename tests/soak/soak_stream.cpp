#include "soak_stream.h"

#include <cstring>


namespace {

// Record r: its number in bytes 0-4 (so offsets stay unambiguous up to 8 TiB
// of stream), a 24-bit scramble of it in bytes 5-7.
const int NUMBER_BYTES = 5;

uint32_t Scramble(uint64_t record)
{
    return static_cast<uint32_t>((record * 0x9E3779B97F4A7C15ull) >> 40) & 0xFFFFFFu;
}

std::string Hex(unsigned value)
{
    const char* digits = "0123456789abcdef";
    std::string text = "0x";
    text += digits[(value >> 4) & 0xF];
    text += digits[value & 0xF];
    return text;
}

const uint8_t MAGIC0 = 'S';
const uint8_t MAGIC1 = 'K';
// The send buffer's size: a frame goes out in one send request.
const size_t MAX_FRAME = 2048;

uint32_t Mix(uint32_t a, uint32_t b)
{
    uint32_t h = a * 0x85EBCA6Bu ^ (b + 0x9E3779B9u + (a << 6) + (a >> 2));
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    return h;
}

uint32_t Fnv1a(const uint8_t* bytes, size_t count)
{
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < count; ++i) {
        h = (h ^ bytes[i]) * 16777619u;
    }
    return h;
}

void Put32(uint8_t* out, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

uint32_t Get32(const uint8_t* in)
{
    return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
           static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
}

}  // namespace

uint8_t PatternByte(uint64_t index)
{
    const uint64_t record = index / RECORD_SIZE;
    const int k = static_cast<int>(index % RECORD_SIZE);
    if (k < NUMBER_BYTES) {
        return static_cast<uint8_t>(record >> (8 * k));
    }
    return static_cast<uint8_t>(Scramble(record) >> (8 * (k - NUMBER_BYTES)));
}

void FillPattern(uint64_t index, uint8_t* out, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        out[i] = PatternByte(index + i);
    }
}

StreamChecker::StreamChecker(int32_t ringBase, bool fromStart)
    : m_ringBase(ringBase), m_fromStart(fromStart)
{
}

bool StreamChecker::Fail(const std::string& text)
{
    if (m_error.empty()) {
        m_error = text;
    }
    return false;
}

bool StreamChecker::Feed(int32_t ringStart, const uint8_t* bytes, size_t count)
{
    if (Failed()) {
        return false;
    }
    if (count == 0) {
        return Fail("a burst of 0 bytes was announced");
    }
    if (ringStart < 0 || ringStart >= WIRE_RING_SIZE) {
        return Fail("a burst was announced at ring offset " + std::to_string(ringStart) +
                    ", outside the ring");
    }
    if (m_haveRingPos && ringStart != m_ringPos) {
        return Fail("a burst began at ring offset " + std::to_string(ringStart) +
                    " where the one before ended at " + std::to_string(m_ringPos) +
                    ": bytes were skipped or announced twice");
    }
    m_haveRingPos = true;
    m_ringPos = static_cast<int32_t>((static_cast<int64_t>(ringStart) + static_cast<int64_t>(count)) %
                                     WIRE_RING_SIZE);

    if (m_synced) {
        for (size_t i = 0; i < count; ++i) {
            const uint8_t expected = PatternByte(m_next + i);
            if (bytes[i] != expected) {
                return Fail("stream offset " + std::to_string(m_next + i) + " (ring offset " +
                            std::to_string((static_cast<int64_t>(ringStart) + static_cast<int64_t>(i)) %
                                           WIRE_RING_SIZE) +
                            ") holds " + Hex(bytes[i]) + " where the device sent " + Hex(expected));
            }
        }
        m_next += count;
        return true;
    }

    if (m_unsynced.empty()) {
        // Where in its record the first byte lies follows from the ring offset,
        // since the ring's length is a whole number of records.
        m_first = static_cast<uint64_t>(((ringStart - m_ringBase) % WIRE_RING_SIZE + WIRE_RING_SIZE) % WIRE_RING_SIZE);
    }
    m_unsynced.insert(m_unsynced.end(), bytes, bytes + count);
    const size_t skip = static_cast<size_t>((RECORD_SIZE - static_cast<int>(m_first % RECORD_SIZE)) %
                                            RECORD_SIZE);
    if (m_unsynced.size() < skip + RECORD_SIZE) {
        return true;
    }
    return CheckFrom(skip);
}

bool StreamChecker::CheckFrom(size_t skip)
{
    const uint8_t* record = m_unsynced.data() + skip;
    uint64_t number = 0;
    for (int k = NUMBER_BYTES - 1; k >= 0; --k) {
        number = number << 8 | record[k];
    }
    const uint64_t ringOffset = m_first;  // the stream offset modulo the ring, so far
    const uint64_t first = number * RECORD_SIZE - skip;
    for (size_t i = 0; i < m_unsynced.size(); ++i) {
        const uint8_t expected = PatternByte(first + i);
        if (m_unsynced[i] != expected) {
            return Fail("the first bytes seen do not form the device's stream: byte " +
                        std::to_string(i) + " is " + Hex(m_unsynced[i]) + " where record " +
                        std::to_string(number) + " would put " + Hex(expected));
        }
    }
    if (first % static_cast<uint64_t>(WIRE_RING_SIZE) != ringOffset) {
        return Fail("stream offset " + std::to_string(first) + " was announced at a ring offset " +
                    "that stands for stream offset " + std::to_string(ringOffset) +
                    " modulo the ring: the bytes are not where the broker said");
    }
    if (m_fromStart && first != 0) {
        return Fail("the first burst began at stream offset " + std::to_string(first) +
                    " although this client was registered before the device sent a byte");
    }
    m_first = first;
    m_next = first + m_unsynced.size();
    m_synced = true;
    m_unsynced.clear();
    m_unsynced.shrink_to_fit();
    return true;
}

std::vector<uint8_t> MakeFrame(uint8_t id, uint32_t seq)
{
    uint32_t state = Mix(id, seq);
    const size_t payload = 1 + state % (MAX_FRAME - FRAME_HEADER_SIZE);
    std::vector<uint8_t> frame(FRAME_HEADER_SIZE + payload);
    frame[0] = MAGIC0;
    frame[1] = MAGIC1;
    frame[2] = id;
    frame[3] = 0;
    Put32(&frame[4], seq);
    frame[8] = static_cast<uint8_t>(payload);
    frame[9] = static_cast<uint8_t>(payload >> 8);
    for (size_t i = 0; i < payload; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        frame[FRAME_HEADER_SIZE + i] = static_cast<uint8_t>(state);
    }
    Put32(&frame[10], Fnv1a(frame.data() + FRAME_HEADER_SIZE, payload));
    return frame;
}

bool FrameChecker::Feed(const uint8_t* bytes, size_t count)
{
    if (Failed()) {
        return false;
    }
    m_buffer.insert(m_buffer.end(), bytes, bytes + count);
    size_t used = 0;
    while (m_buffer.size() - used >= FRAME_HEADER_SIZE) {
        const uint8_t* frame = m_buffer.data() + used;
        const size_t payload = static_cast<size_t>(frame[8]) | static_cast<size_t>(frame[9]) << 8;
        if (frame[0] != MAGIC0 || frame[1] != MAGIC1 || payload == 0 ||
            payload > MAX_FRAME - FRAME_HEADER_SIZE) {
            m_error = "no frame header at device byte " + std::to_string(m_bytes + used) +
                      ": a request was cut short or mixed with another";
            return false;
        }
        const size_t size = FRAME_HEADER_SIZE + payload;
        if (m_buffer.size() - used < size) {
            break;
        }
        if (!CheckFrame(frame, size)) {
            return false;
        }
        used += size;
    }
    m_bytes += used;
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(used));
    return true;
}

bool FrameChecker::CheckFrame(const uint8_t* frame, size_t size)
{
    const uint8_t id = frame[2];
    const uint32_t seq = Get32(&frame[4]);
    const std::string which = "frame " + std::to_string(seq) + " of client " + std::to_string(id);
    if (Fnv1a(frame + FRAME_HEADER_SIZE, size - FRAME_HEADER_SIZE) != Get32(&frame[10])) {
        m_error = which + " fails its checksum: its bytes were changed or mixed with another request";
        return false;
    }
    if (seq != m_due[id] && !(m_maySkip[id] && seq > m_due[id])) {
        m_error = which + " came where frame " + std::to_string(m_due[id]) +
                  " was due: a request was lost, repeated or reordered";
        return false;
    }
    const std::vector<uint8_t> expected = MakeFrame(id, seq);
    if (expected.size() != size || std::memcmp(expected.data(), frame, size) != 0) {
        m_error = which + " is not the frame that client made";
        return false;
    }
    for (uint32_t lost = m_due[id]; lost < seq; ++lost) {
        ++m_lostFrames[id];
        m_lostBytes[id] += MakeFrame(id, lost).size();
    }
    m_maySkip[id] = false;
    m_due[id] = seq + 1;
    ++m_frames[id];
    m_frameBytes[id] += size;
    return true;
}

void FrameChecker::LineCut()
{
    m_cutBytes += m_buffer.size();
    m_buffer.clear();
    for (bool& maySkip : m_maySkip) {
        maySkip = true;
    }
}
