// Whole-system figures under wine: the real broker exe on a virtual serial
// line, the client library in this process, and beside each figure the bare
// platform doing the same job in the same run.
//
//   system_bench [--quick] PORT_COM DEVICE_COM [BROKER_EXE]
// PORT_COM is the broker's end of the line (\\.\COM17), DEVICE_COM its far end
// (\\.\COM117), where this program plays the device. BROKER_EXE, a file
// beside this one, is port_broker.exe unless named, so that a changed broker
// can be measured beside the committed one. --quick takes a few samples of
// each figure. Rows of the results table go to standard output, progress to
// standard error.
//
// The bare baselines open the port end themselves, so they run while no
// broker holds it: before the broker starts and again after it has ended,
// and the two passes are pooled so that a drift of the machine's speed during
// the run falls on both sides.
#include "bench_broker_win32.h"
#include "bench_quick.h"
#include "bench_setup.h"
#include "bench_stats.h"
#include "broker_client.h"
#include "broker_memory_win32.h"
#include "broker_protocol.h"
#include "call_costs_win32.h"
#include "latency_win32.h"
#include "line_end_win32.h"
#include "minimal_client_win32.h"
#include "notification_cost_win32.h"
#include "peer_process_win32.h"
#include "receive_throughput_win32.h"
#include "round_trip_win32.h"
#include "send_throughput_win32.h"

#include <windows.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

// The bare figures of both passes.
struct Pooled {
    std::vector<double> bareReceive, bareSend, bareLatency;
};

void BarePass(const BenchSetup& setup, Pooled& pooled)
{
    Progress("bare read loop, bare write loop, bare latency");
    for (int run = 0; run < setup.scale.throughputRuns; ++run) {
        pooled.bareReceive.push_back(BareReceiveRate(setup));
        pooled.bareSend.push_back(BareSendRate(setup));
    }
    const std::vector<double> latencies = BareLatencies(setup);
    pooled.bareLatency.insert(pooled.bareLatency.end(), latencies.begin(), latencies.end());
}

// Each figure through the library and through the minimal client.
struct ThroughBroker {
    ReceiveRates receiveLib1, receiveLib50, receiveMin;
    std::vector<double> sendLib, sendMin;
    std::vector<double> latencyLib2, latencyLib10, latencyMin2, latencyMin10;
};

// One broker serves the round trip, both throughputs, the latencies and the
// memory figure; their rows that need the bare figures wait for the second
// bare pass.
void BrokerPass(const BenchSetup& setup, ThroughBroker& through)
{
    PeerProcess peer;
    BenchBroker broker(setup);
    BrokerClient client(broker.Info(), TickingEvery(1));
    ReportRoundTrip(setup, peer, broker, client);

    LineEnd device(setup.deviceName);
    device.Drain();
    // A thread is one client to the broker, however many BrokerClient
    // objects it makes: this one registers, and the others, which differ
    // only in how often they tick, receive what is posted to the thread.
    client.Register(1);
    BrokerClient slow(broker.Info(), TickingEvery(50));
    MinimalClient minimal(broker.Info());
    Progress("receive throughput through the broker");
    for (int run = 0; run < setup.scale.throughputRuns; ++run) {
        MeasureBrokerReceive(setup, LibraryBursts(client), device, through.receiveLib1);
        MeasureBrokerReceive(setup, LibraryBursts(slow), device, through.receiveLib50);
        MeasureBrokerReceive(setup, minimal.Bursts(0.001), device, through.receiveMin);
    }
    Progress("send throughput through the broker");
    for (int run = 0; run < setup.scale.throughputRuns; ++run) {
        through.sendLib.push_back(BrokerSendRate(
            setup, [&](const uint8_t* data, size_t size) { client.Send(data, size); }, device));
        through.sendMin.push_back(BrokerSendRate(
            setup, [&](const uint8_t* data, size_t size) { minimal.Send(data, size); }, device));
    }
    Progress("latency through the broker");
    {
        BrokerClient ticking2(broker.Info(), TickingEvery(2));
        BrokerClient ticking10(broker.Info(), TickingEvery(10));
        through.latencyLib2 = BrokerLatencies(setup, LibraryBursts(ticking2), device, 2);
        through.latencyMin2 = BrokerLatencies(setup, minimal.Bursts(0.002), device, 2);
        through.latencyLib10 = BrokerLatencies(setup, LibraryBursts(ticking10), device, 10);
        through.latencyMin10 = BrokerLatencies(setup, minimal.Bursts(0.010), device, 10);
    }
    ReportBrokerMemory(broker, peer);
}  // the client unregisters last, and the broker ends

int Run(const BenchSetup& setup)
{
    MSG msg;
    PeekMessageA(&msg, NULL, WM_USER, WM_USER, PM_NOREMOVE);  // gives the thread its queue
    Pooled pooled;
    BarePass(setup, pooled);
    {
        PeerProcess peer;
        ReportCallCosts(setup, peer);
    }
    ThroughBroker through;
    BrokerPass(setup, through);
    BarePass(setup, pooled);

    const double bareReceive = Median(pooled.bareReceive);
    ReportReceiveRow(setup, "BrokerClient::Receive ticking every 1 ms", through.receiveLib1, bareReceive);
    ReportReceiveRow(setup, "BrokerClient::Receive ticking every 50 ms (the library's default)",
                     through.receiveLib50, bareReceive);
    ReportReceiveRow(setup, "minimal client ticking every 1 ms", through.receiveMin, bareReceive);

    const double bareSend = Median(pooled.bareSend);
    const std::string requests = std::to_string(SEND_BUFFER_SIZE) + "-byte requests";
    ReportSendRow("BrokerClient::Send in " + requests + " (SendFlag claim)", through.sendLib, bareSend);
    ReportSendRow("minimal client, " + requests + " with the SendFlag claim", through.sendMin, bareSend);

    ReportLatencyRow("BrokerClient::Receive", through.latencyLib2, 2, pooled.bareLatency);
    ReportLatencyRow("minimal client", through.latencyMin2, 2, pooled.bareLatency);
    ReportLatencyRow("BrokerClient::Receive", through.latencyLib10, 10, pooled.bareLatency);
    ReportLatencyRow("minimal client", through.latencyMin10, 10, pooled.bareLatency);

    ReportNotificationCosts(setup);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    BenchSetup setup;
    if (TakeQuickOption(argc, argv)) {
        setup.scale = QUICK_SCALE;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: system_bench [--quick] PORT_COM DEVICE_COM [BROKER_EXE]\n");
        return 2;
    }
    setup.portName = argv[1];
    setup.deviceName = argv[2];
    if (argc > 3) {
        setup.brokerExe = argv[3];
    }
    DeleteFileA(BrokerLogPath().c_str());  // each run's log on its own
    try {
        return Run(setup);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "system_bench: %s\n", failure.what());
        return 1;
    }
}
