#include "latency_win32.h"

#include "bench_clock_win32.h"
#include "bench_report.h"
#include "bench_stats.h"
#include "line_stream_win32.h"

#include <windows.h>

#include <random>
#include <stdexcept>
#include <thread>

namespace {

const size_t LATENCY_BYTES = 16;

}  // namespace

std::vector<double> BareLatencies(const BenchSetup& setup)
{
    LineEnd port(setup.portName), device(setup.deviceName);
    port.Drain();
    std::mt19937 random(7);
    const std::vector<uint8_t> bytes = Stream(LATENCY_BYTES);
    std::vector<double> samples;
    uint8_t buffer[256];
    for (int i = 0; i < setup.scale.latencySamples; ++i) {
        Sleep(static_cast<DWORD>(random() % 3u));
        const double start = Seconds();
        device.Write(bytes.data(), bytes.size());
        size_t got = 0;
        while (got < bytes.size()) {
            got += port.ReadWaiting(buffer, sizeof buffer);
        }
        samples.push_back(Seconds() - start);
    }
    return samples;
}

std::vector<double> BrokerLatencies(const BenchSetup& setup, const BurstSource& next, LineEnd& device,
                                    uint32_t tickMs)
{
    const size_t count = static_cast<size_t>(setup.scale.latencySamples);
    std::mt19937 random(tickMs);
    const std::vector<uint8_t> bytes = Stream(LATENCY_BYTES);
    const OwnedHandle taken(CreateEventA(NULL, FALSE, FALSE, NULL));
    std::vector<double> written(count), held(count);
    std::thread writer([&] {
        for (size_t i = 0; i < count; ++i) {
            Sleep(static_cast<DWORD>(1u + random() % (tickMs + 1u)));
            written[i] = Seconds();
            device.Write(bytes.data(), bytes.size());
            WaitForSingleObject(taken.Get(), BENCH_WAIT_MS);
        }
    });
    std::vector<uint8_t> burst;
    for (size_t i = 0; i < count; ++i) {
        size_t got = 0;
        while (got < bytes.size()) {
            if (!next(burst)) {
                writer.join();
                throw std::runtime_error("no burst within the time-out");
            }
            got += burst.size();
        }
        held[i] = Seconds();
        SetEvent(taken.Get());
    }
    writer.join();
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
              Milli(Median(samples)) + " (" + Milli(Percentile(samples, 0.99)) + ", " +
                  Milli(Percentile(samples, 1.0)) + ")",
              "bare read loop " + Milli(Median(bare)) + " (p99 " + Milli(Percentile(bare, 0.99)) + ")",
              "p99 − tick = " + Milli(beyond), "< tick + 0.2 ms", Verdict(beyond < 0.0002));
}
