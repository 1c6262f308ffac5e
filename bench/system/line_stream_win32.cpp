#include "line_stream_win32.h"

#include "clock_win32.h"
#include "cpu_time_win32.h"
#include "joined_thread_win32.h"

#include <algorithm>
#include <stdexcept>

std::vector<uint8_t> Stream(size_t count)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = StreamByte(i);
    }
    return bytes;
}

bool FollowsStream(const uint8_t* bytes, size_t count, size_t offset)
{
    for (size_t i = 0; i < count; ++i) {
        if (bytes[i] != StreamByte(offset + i)) {
            return false;
        }
    }
    return true;
}

void WritePieces(LineEnd& end, const std::vector<uint8_t>& stream, size_t piece, const std::atomic<bool>& stop,
                 const std::atomic<size_t>* held, size_t window)
{
    for (size_t done = 0; done < stream.size() && !stop; done += piece) {
        const size_t size = std::min(piece, stream.size() - done);
        while (held != nullptr && done + size > *held + window && !stop) {
            Sleep(1);
        }
        end.Write(stream.data() + done, size);
    }
}

void Collector::Run(LineEnd& end, size_t total, const std::atomic<bool>& stop)
{
    const double cpuStart = ThreadCpuSeconds(GetCurrentThread());
    std::vector<uint8_t> buffer(16384);
    size_t count = 0;
    const double giveUp = Seconds() + 60;
    while (count < total && Seconds() < giveUp && !stop) {
        const size_t n = end.ReadWaiting(buffer.data(), buffer.size());
        if (!FollowsStream(buffer.data(), n, count)) {
            mismatch = true;
        }
        count += n;
        got = count;
    }
    done = Seconds();
    cpuSeconds = ThreadCpuSeconds(GetCurrentThread()) - cpuStart;
}

ServerCpu::ServerCpu() { m_known = WineserverCpuSeconds(m_start); }

double ServerCpu::PerByte(double bytes) const
{
    double now = 0;
    if (!m_known || !WineserverCpuSeconds(now)) {
        return -1;
    }
    return (now - m_start) / bytes;
}

StreamRun BareStream(LineEnd& from, LineEnd& to, size_t piece, size_t total)
{
    Drain(to);
    const std::vector<uint8_t> stream = Stream(total);
    Collector collector;
    const ServerCpu server;
    const double start = Seconds();
    // Should the reader fail, the writer may be blocked on a full line: what
    // waits at the reader's end is thrown away until it returns.
    JoinedThread writer([&](const std::atomic<bool>& stop) { WritePieces(from, stream, piece, stop); },
                        [&] { DrainOnce(to); });
    const std::atomic<bool> never{false};
    collector.Run(to, stream.size(), never);
    writer.Join();
    if (collector.got != stream.size() || collector.mismatch) {
        throw std::runtime_error("the bare loop lost or garbled bytes");
    }
    const double bytes = static_cast<double>(stream.size());
    return StreamRun{bytes / (collector.done - start), collector.cpuSeconds / bytes, server.PerByte(bytes)};
}
