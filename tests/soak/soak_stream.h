// What the soak sends each way, and how each end checks what it got.
//
// Device to clients: a stream of 8-byte records, record r holding r and a
// scramble of r, so that any reader that joins mid-stream can tell from the
// bytes themselves which stream offset it is at, and a stale byte a ring's
// length older never passes for a fresh one.
//
// Clients to device: frames, one per send request, each with a header naming
// its client and sequence number, its length and a checksum over all of it, so
// that a frame cut short, repeated, lost or mixed with another shows at the
// device.
#pragma once

#include "wire_ring.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

const int RECORD_SIZE = 8;

// The byte at offset index of the device's stream.
uint8_t PatternByte(uint64_t index);
// Fills out with the stream's bytes from offset index on.
void FillPattern(uint64_t index, uint8_t* out, size_t count);

// A client's check of the bursts it is told of: each must begin in the ring
// where the one before ended, and its bytes must be the stream's next ones.
class StreamChecker {
public:
    // ringBase is WritePos before the device sent its first byte, so that a
    // ring offset tells the stream offset modulo the ring's length. With
    // fromStart the first burst must be the stream's first byte.
    StreamChecker(int32_t ringBase, bool fromStart);

    // Checks one burst (its ring start and its bytes); false with Error() set
    // on the first fault, after which nothing more is checked.
    bool Feed(int32_t ringStart, const uint8_t* bytes, size_t count);

    bool Failed() const { return !m_error.empty(); }
    const std::string& Error() const { return m_error; }
    // The stream offset of the first byte seen (once known) and one past the last.
    bool Synced() const { return m_synced; }
    uint64_t FirstOffset() const { return m_first; }
    uint64_t NextOffset() const { return m_next; }

private:
    bool Fail(const std::string& text);
    bool CheckFrom(size_t skip);

    int32_t m_ringBase;
    bool m_fromStart;
    bool m_haveRingPos = false;
    int32_t m_ringPos = 0;  // where the next burst must begin
    bool m_synced = false;
    uint64_t m_first = 0;
    uint64_t m_next = 0;
    std::vector<uint8_t> m_unsynced;  // bytes seen before a whole record was
    std::string m_error;
};

const size_t FRAME_HEADER_SIZE = 14;

// Frame seq of client id, FRAME_HEADER_SIZE + 1 .. 2048 bytes (the send buffer)
// long, so that each goes out in one send request; its length and payload
// follow from id and seq alone.
std::vector<uint8_t> MakeFrame(uint8_t id, uint32_t seq);

// The device's check of the byte stream the clients sent: whole frames, each
// the next of its client.
class FrameChecker {
public:
    // Checks more bytes; false with Error() set on the first fault.
    bool Feed(const uint8_t* bytes, size_t count);

    // The line was pulled and is back: what it cut of a frame is dropped, and
    // each client's first frame after it may come later in its sequence than
    // due, the frames between having been lost with the line. Anywhere else a
    // frame missing is a fault.
    void LineCut();

    bool Failed() const { return !m_error.empty(); }
    const std::string& Error() const { return m_error; }
    uint64_t Bytes() const { return m_bytes; }
    // Frames and bytes taken whole from client id so far.
    uint64_t FramesOf(uint8_t id) const { return m_frames[id]; }
    uint64_t BytesOf(uint8_t id) const { return m_frameBytes[id]; }
    // Frames of client id lost with the line, and the bytes they had in all.
    uint64_t LostFramesOf(uint8_t id) const { return m_lostFrames[id]; }
    uint64_t LostBytesOf(uint8_t id) const { return m_lostBytes[id]; }
    // Bytes of a frame begun but not yet complete.
    size_t Partial() const { return m_buffer.size(); }
    // Bytes of frames begun when the line was pulled, dropped.
    uint64_t CutBytes() const { return m_cutBytes; }

private:
    bool CheckFrame(const uint8_t* frame, size_t size);

    std::vector<uint8_t> m_buffer;
    uint64_t m_bytes = 0;
    uint32_t m_due[256] = {};  // the sequence number each client's next frame must have
    bool m_maySkip[256] = {};  // its next frame is its first after a pull
    uint64_t m_frames[256] = {};
    uint64_t m_frameBytes[256] = {};
    uint64_t m_lostFrames[256] = {};
    uint64_t m_lostBytes[256] = {};
    uint64_t m_cutBytes = 0;
    std::string m_error;
};
