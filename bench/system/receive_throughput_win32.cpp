#include "receive_throughput_win32.h"

#include "bench_report.h"
#include "bench_stats.h"
#include "broker_log_win32.h"
#include "broker_protocol.h"
#include "clock_win32.h"
#include "cpu_time_win32.h"
#include "joined_thread_win32.h"
#include "overlapped_end_win32.h"

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace {

const size_t DEVICE_PIECE = 4096;  // the device's writes

std::string MsPerMB(double secondsPerByte) { return Fixed(secondsPerByte * 1e9, 1) + " ms/MB"; }

std::string ServerMsPerMB(const std::vector<double>& perByte)
{
    const double median = Median(perByte);
    return "wineserver " + (median < 0 ? std::string("unknown") : MsPerMB(median));
}

}  // namespace

StreamRun BareReceive(const BenchSetup& setup)
{
    LineEnd port(setup.portName), device(setup.deviceName);
    return BareStream(device, port, DEVICE_PIECE, setup.scale.streamBytes);
}

StreamRun BareWakeReceive(const BenchSetup& setup)
{
    OverlappedEnd port(setup.portName);
    LineEnd device(setup.deviceName);
    Drain(port);
    const std::vector<uint8_t> stream = Stream(setup.scale.streamBytes);
    std::vector<uint8_t> buffer(16384);
    size_t got = 0;
    bool bad = false;
    const ServerCpu server;
    const double cpuStart = ThreadCpuSeconds(GetCurrentThread());
    const double start = Seconds();
    JoinedThread writer([&](const std::atomic<bool>& stop) { WritePieces(device, stream, DEVICE_PIECE, stop); },
                        [&] { DrainOnce(port); });
    while (got < stream.size() && Seconds() < start + BENCH_WAIT_MS / 1000.0) {
        port.Arm();
        HANDLE event = port.Event();
        MsgWaitForMultipleObjectsEx(1, &event, 1000, QS_ALLINPUT, 0);
        if (!port.Finish(0, buffer[0])) {
            continue;
        }
        const size_t n = 1 + port.ReadWaiting(buffer.data() + 1, buffer.size() - 1);
        if (!FollowsStream(buffer.data(), n, got)) {
            bad = true;
        }
        got += n;
    }
    const double end = Seconds();
    const double cpu = ThreadCpuSeconds(GetCurrentThread()) - cpuStart;
    if (got != stream.size() || bad) {
        throw std::runtime_error("the bare loop woken by its port lost or garbled bytes");
    }
    writer.Join();
    const double size = static_cast<double>(stream.size());
    return StreamRun{size / (end - start), cpu / size, server.PerByte(size)};
}

void MeasureBrokerReceive(const BenchSetup& setup, const BenchBroker& broker, const BurstSource& next,
                          LineEnd& device, ReceiveRates& into)
{
    const std::vector<uint8_t> stream = Stream(setup.scale.streamBytes);
    const BrokerLogMark mark;
    const ServerCpu server;
    const double cpuStart = broker.CpuSeconds();
    const double start = Seconds();
    // A push broker reads the line as fast as it fills, whether the client
    // keeps up or not: on a loaded machine a client kept off a CPU for some
    // tens of milliseconds found bursts overwritten in the ring. So the device
    // keeps at most half the ring ahead of what the client holds; a client
    // that keeps up never meets that bound.
    std::atomic<size_t> got{0};
    // A broker without push reads the line only when ticked: once the client
    // stops ticking it, the writer may be blocked on a full line until the
    // broker is ticked on the client's behalf.
    JoinedThread writer(
        [&](const std::atomic<bool>& stop) { WritePieces(device, stream, DEVICE_PIECE, stop, &got, RING_SIZE / 2); },
        [&] { PostThreadMessageA(broker.Info().threadId, WM_BROKER_TICK, 0, 0); });
    size_t bursts = 0;
    bool bad = false;
    std::vector<uint8_t> bytes;
    while (got < stream.size()) {
        if (!next(bytes)) {
            break;
        }
        if (!FollowsStream(bytes.data(), bytes.size(), got)) {
            bad = true;
        }
        got += bytes.size();
        ++bursts;
    }
    const double end = Seconds();
    const double cpu = broker.CpuSeconds() - cpuStart;
    if (got != stream.size() || bad) {
        throw std::runtime_error(std::string(bad ? "the client garbled bytes: " : "no burst within the wait: ") +
                                 std::to_string(got) + " of " + std::to_string(stream.size()) +
                                 " bytes received");
    }
    writer.Join();
    const double size = static_cast<double>(stream.size());
    into.rates.push_back(size / (end - start));
    into.cpuPerByte.push_back(cpu / size);
    into.serverCpuPerByte.push_back(server.PerByte(size));
    into.bursts = bursts;
    into.ticks = mark.Since().ticks;
}

void ReportReceiveRow(const BenchSetup& setup, const std::string& how, const ReceiveRates& rates,
                      double bareRate, double goal)
{
    const double ratio = Median(rates.rates) / bareRate;
    ReportRow("receive throughput device→client, " + how + " (" +
                  std::to_string(setup.scale.streamBytes / rates.bursts) + " bytes a burst; " +
                  std::to_string(rates.ticks) + " ticks handled by the broker in the last run)",
              MBps(Median(rates.rates)), "bare read loop " + MBps(bareRate), Fixed(ratio, 3),
              ">= " + Fixed(goal, 2), Verdict(ratio >= goal));
}

void ReportReceiveCpuRow(const std::string& how, const ReceiveRates& rates, const std::vector<StreamRun>& bare)
{
    std::vector<double> bareCpu, bareServer;
    for (const StreamRun& run : bare) {
        bareCpu.push_back(run.cpuPerByte);
        bareServer.push_back(run.serverCpuPerByte);
    }
    const double perByte = Median(rates.cpuPerByte);
    ReportRow("CPU time per MB received: the broker's, " + how + " (beside it: the wineserver's in the same runs)",
              MsPerMB(perByte) + " (" + ServerMsPerMB(rates.serverCpuPerByte) + ")",
              "bare read loop's reader " + MsPerMB(Median(bareCpu)) + " (" + ServerMsPerMB(bareServer) + ")",
              Fixed(perByte / Median(bareCpu), 2) + "×", "(no goal)", "-");
}

void ReportWakeReceiveRow(const std::vector<StreamRun>& wake, double bareRate)
{
    std::vector<double> rates, cpu;
    for (const StreamRun& run : wake) {
        rates.push_back(run.rate);
        cpu.push_back(run.cpuPerByte);
    }
    const double rate = Median(rates);
    ReportRow("receive throughput, bare loop woken by its port (one-byte overlapped read pending, "
              "MsgWaitForMultipleObjectsEx, then what waits); its CPU time per MB",
              MBps(rate) + "; " + MsPerMB(Median(cpu)), "bare read loop " + MBps(bareRate),
              Fixed(rate / bareRate, 3), "(for reference)", "-");
}
