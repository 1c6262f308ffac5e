#include "latency_win32.h"

#include "bench_messages_win32.h"
#include "bench_report.h"
#include "bench_stats.h"
#include "clock_win32.h"
#include "joined_thread_win32.h"
#include "line_stream_win32.h"
#include "overlapped_end_win32.h"
#include "peer_process_win32.h"

#include <windows.h>

#include <atomic>
#include <random>
#include <stdexcept>
#include <string>

namespace {

const size_t LATENCY_BYTES = 16;

// A difference of latencies, with its sign.
std::string Beyond(double seconds)
{
    return (seconds < 0 ? "−" : "+") + Milli(seconds < 0 ? -seconds : seconds);
}

// The value of a latency row: median (p99, max).
std::string Spread(const std::vector<double>& samples)
{
    return Milli(Median(samples)) + " (" + Milli(Percentile(samples, 0.99)) + ", " +
           Milli(Percentile(samples, 1.0)) + ")";
}

// The baseline of every latency row.
std::string BareBaseline(const std::vector<double>& bare)
{
    return "bare read loop " + Milli(Median(bare)) + " (p99 " + Milli(Percentile(bare, 0.99)) + ")";
}

// Reads at `port`, a LineEnd or an OverlappedEnd, busy, until `count` more
// bytes have come. Throws when they have not within the benchmark's wait.
template <typename End>
void ReadAll(End& port, size_t count)
{
    uint8_t buffer[256];
    const double giveUp = Seconds() + BENCH_WAIT_MS / 1000.0;
    for (size_t got = 0; got < count; got += port.ReadWaiting(buffer, sizeof buffer)) {
        if (Seconds() > giveUp) {
            throw std::runtime_error("the bytes written at the device end did not all come");
        }
    }
}

}  // namespace

std::vector<double> BareLatencies(const BenchSetup& setup)
{
    LineEnd port(setup.portName), device(setup.deviceName);
    Drain(port);
    std::mt19937 random(7);
    const std::vector<uint8_t> bytes = Stream(LATENCY_BYTES);
    std::vector<double> samples;
    for (int i = 0; i < setup.scale.latencySamples; ++i) {
        Sleep(static_cast<DWORD>(random() % 3u));
        const double start = Seconds();
        device.Write(bytes.data(), bytes.size());
        ReadAll(port, bytes.size());
        samples.push_back(Seconds() - start);
    }
    return samples;
}

std::vector<double> WakeLatencies(const BenchSetup& setup)
{
    OverlappedEnd port(setup.portName);
    LineEnd device(setup.deviceName);
    Drain(port);
    std::mt19937 random(11);
    const std::vector<uint8_t> bytes = Stream(LATENCY_BYTES);
    std::vector<double> samples;
    for (int i = 0; i < setup.scale.latencySamples; ++i) {
        port.Arm();
        Sleep(static_cast<DWORD>(random() % 3u));
        const double start = Seconds();
        device.Write(bytes.data(), bytes.size());
        HANDLE event = port.Event();
        // As the broker waits, save that a message an earlier part of the run
        // left in this thread's queue does not wake it.
        MsgWaitForMultipleObjectsEx(1, &event, BENCH_WAIT_MS, QS_ALLINPUT, 0);
        uint8_t first = 0;
        if (!port.Finish(0, first)) {
            throw std::runtime_error("the overlapped read took no byte");
        }
        ReadAll(port, bytes.size() - 1);
        samples.push_back(Seconds() - start);
    }
    return samples;
}

std::vector<double> WakePostLatencies(const BenchSetup& setup)
{
    PeerProcess woken("--woken-by " + setup.portName);
    LineEnd device(setup.deviceName);
    std::mt19937 random(13);
    const std::vector<uint8_t> bytes = Stream(LATENCY_BYTES);
    std::vector<double> samples;
    MSG msg;
    for (int i = 0; i < setup.scale.latencySamples; ++i) {
        // Arrivals of bytes that an earlier part of the run left on the line.
        while (PeekMessageA(&msg, NULL, BENCH_ARRIVED, BENCH_ARRIVED, PM_REMOVE)) {
        }
        Sleep(static_cast<DWORD>(random() % 3u));
        const double start = Seconds();
        device.Write(bytes.data(), bytes.size());
        // As a client of a push broker waits for its notification.
        const double giveUp = start + BENCH_WAIT_MS / 1000.0;
        for (size_t got = 0; got < bytes.size();) {
            if (PeekMessageA(&msg, NULL, BENCH_ARRIVED, BENCH_ARRIVED, PM_REMOVE)) {
                got += static_cast<size_t>(msg.lParam);
                continue;
            }
            if (Seconds() > giveUp) {
                throw std::runtime_error("bench_peer.exe woken by the port told of no burst");
            }
            MsgWaitForMultipleObjectsEx(0, NULL, BENCH_WAIT_MS, QS_POSTMESSAGE, MWMO_INPUTAVAILABLE);
        }
        samples.push_back(Seconds() - start);
    }
    return samples;
}

std::vector<double> BrokerLatencies(const BenchSetup& setup, const BurstSource& next, LineEnd& device,
                                    uint32_t spreadMs)
{
    const size_t count = static_cast<size_t>(setup.scale.latencySamples);
    std::mt19937 random(spreadMs);
    const std::vector<uint8_t> bytes = Stream(LATENCY_BYTES);
    const OwnedHandle taken(CreateEventA(NULL, FALSE, FALSE, NULL));
    std::vector<double> written(count), held(count);
    // Each write waits until the last one's bytes are held; a stop sets the
    // event so that the writer does not wait out its time-out.
    JoinedThread writer(
        [&](const std::atomic<bool>& stop) {
            for (size_t i = 0; i < count && !stop; ++i) {
                Sleep(static_cast<DWORD>(1u + random() % (spreadMs + 1u)));
                written[i] = Seconds();
                device.Write(bytes.data(), bytes.size());
                WaitForSingleObject(taken.Get(), BENCH_WAIT_MS);
            }
        },
        [&] { SetEvent(taken.Get()); });
    std::vector<uint8_t> burst;
    for (size_t i = 0; i < count; ++i) {
        size_t got = 0;
        while (got < bytes.size()) {
            if (!next(burst)) {
                throw std::runtime_error("no burst within the wait: latency sample " + std::to_string(i + 1) +
                                         " of " + std::to_string(count) + ", " + std::to_string(got) + " of " +
                                         std::to_string(bytes.size()) + " bytes held");
            }
            got += burst.size();
        }
        held[i] = Seconds();
        SetEvent(taken.Get());
    }
    writer.Join();
    std::vector<double> samples;
    for (size_t i = 0; i < count; ++i) {
        samples.push_back(held[i] - written[i]);
    }
    return samples;
}

void ReportLatencyRow(const std::string& how, const std::vector<double>& samples, uint32_t tickMs,
                      const std::vector<double>& bare)
{
    const double beyond = Percentile(samples, 0.99) - tickMs / 1000.0;
    ReportRow("latency port→client holding the bytes, " + how + " ticking every " + std::to_string(tickMs) +
                  " ms: median (p99, max)",
              Spread(samples), BareBaseline(bare),
              "p99 − tick = " + Milli(beyond), "< tick + 0.2 ms", Verdict(beyond < 0.0002));
}

void ReportPushLatencyRow(const std::string& how, const std::vector<double>& samples,
                          const std::vector<double>& bare)
{
    const double medianBeyond = Median(samples) - Median(bare);
    const double p99Beyond = Percentile(samples, 0.99) - Percentile(bare, 0.99);
    ReportRow("latency port→client holding the bytes, " + how + ", push broker: median (p99, max)",
              Spread(samples), BareBaseline(bare),
              "median " + Beyond(medianBeyond) + ", p99 " + Beyond(p99Beyond),
              "median +0.15 ms, p99 +0.3 ms at most", Verdict(medianBeyond <= 0.00015 && p99Beyond <= 0.0003));
}

void ReportWakeLatencyRow(const std::vector<double>& samples, const std::vector<double>& bare)
{
    ReportRow("latency port→program holding the bytes, bare loop woken by its port (one-byte overlapped read "
              "pending, MsgWaitForMultipleObjectsEx): median (p99, max)",
              Spread(samples), BareBaseline(bare),
              "median " + Beyond(Median(samples) - Median(bare)), "(for reference)", "-");
}

void ReportWakePostLatencyRow(const std::vector<double>& samples, const std::vector<double>& bare)
{
    ReportRow("latency port→another process's thread woken by a post, bare loop woken by its port that posts "
              "the bytes' arrival (bench_peer.exe; the floor of any broker): median (p99, max)",
              Spread(samples), BareBaseline(bare), "median " + Beyond(Median(samples) - Median(bare)),
              "(for reference)", "-");
}

void ReportPushAgainstFloorRow(const std::string& how, const std::vector<double>& samples,
                               const std::vector<double>& floor)
{
    const double medianBeyond = Median(samples) - Median(floor);
    const double p99Beyond = Percentile(samples, 0.99) - Percentile(floor, 0.99);
    ReportRow("latency port→client holding the bytes, " + how +
                  ", push broker, against the bare loop woken by its port that posts: median (p99, max)",
              Spread(samples),
              "woken and posting " + Milli(Median(floor)) + " (p99 " + Milli(Percentile(floor, 0.99)) + ")",
              "median " + Beyond(medianBeyond) + ", p99 " + Beyond(p99Beyond), "median +0.1 ms at most, p99 no worse",
              Verdict(medianBeyond <= 0.0001 && p99Beyond <= 0));
}
