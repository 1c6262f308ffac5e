// The stream of bytes that the throughput and latency figures move over the
// line, and the pieces that move it and check it at the far end.
#pragma once

#include "line_end_win32.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

// Byte `offset` of the stream: a period (251) that no piece size divides, so
// a lost, doubled or misplaced piece shows.
inline uint8_t StreamByte(size_t offset) { return static_cast<uint8_t>(offset % 251u); }

// The first count bytes of the stream.
std::vector<uint8_t> Stream(size_t count);

// Whether `count` bytes are the stream's own from `offset` on.
bool FollowsStream(const uint8_t* bytes, size_t count, size_t offset);

// Writes the stream at a line end in pieces of at most `piece` bytes, until
// all is written or `stop` is set (JoinedThread). Given `held`, the bytes the
// far end's reader has taken so far, it writes no piece that would take it
// more than `window` bytes beyond them, waiting a millisecond at a time.
void WritePieces(LineEnd& end, const std::vector<uint8_t>& stream, size_t piece, const std::atomic<bool>& stop,
                 const std::atomic<size_t>* held = nullptr, size_t window = 0);

// Counts and checks the stream's bytes at a line end until all have come, a
// minute has passed or `stop` is set; busy, as a bare read loop would be.
// `got` may be read by another thread while it runs.
struct Collector {
    std::atomic<size_t> got{0};
    std::atomic<bool> mismatch{false};
    double done = 0;        // Seconds() when it stopped
    double cpuSeconds = 0;  // the CPU time of the thread that ran it, over the run

    void Run(LineEnd& end, size_t total, const std::atomic<bool>& stop);
};

// A run of the bare loop.
struct StreamRun {
    double rate;              // bytes per second
    double cpuPerByte;        // the reader's CPU seconds per byte
    double serverCpuPerByte;  // the wineserver's, over the run; negative when unknown
};

// The wineserver's CPU time (WineserverCpuSeconds) from construction until
// PerByte is asked.
class ServerCpu {
public:
    ServerCpu();
    // Seconds per byte of `bytes`; negative when the server's time is unknown.
    double PerByte(double bytes) const;

private:
    bool m_known = false;
    double m_start = 0;
};

// The bare loop: a writer at `from` in pieces, a busy reader at `to`, from the
// first write until the reader has all `total`. Throws when a byte was lost
// or garbled.
StreamRun BareStream(LineEnd& from, LineEnd& to, size_t piece, size_t total);
