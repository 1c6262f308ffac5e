// Whole-system figures under wine: the real broker exe on a virtual serial
// line, the client library in this process, and beside each figure the bare
// platform doing the same job in the same run.
//
//   system_bench [--quick] [--only client-faults|send|send-beside-socket:TCP_PORT]
//                PORT_COM DEVICE_COM [BROKER_EXE]
// PORT_COM is the broker's end of the line (\\.\COM17), DEVICE_COM its far end
// (\\.\COM117), where this program plays the device. BROKER_EXE, a file
// beside this one, is port_broker.exe unless named, so that a changed broker
// can be measured beside the committed one. --quick takes a few samples of
// each figure. --only client-faults takes only the figures of a client in
// trouble (no bare passes), to run that part again and again; --only send
// measures the library's send loop through a push broker and nothing else
// (send_only_win32.h); --only send-beside-socket:TCP_PORT measures that loop
// alone and beside a loopback socket fed from 127.0.0.1:TCP_PORT by a sender
// the caller starts (send_beside_socket_win32.h). Rows of the results table
// go to standard output, progress to standard error.
//
// The bare baselines open the port end themselves, so they run while no
// broker holds it: before the brokers start and again after they have ended,
// and the two passes are pooled so that a drift of the machine's speed during
// the run falls on both sides. Between them a broker started without options
// and one started with --push serve the same figures in turn. Then each kind
// of broker serves a client while another client is stopped or killed, beside
// the same figures with every client healthy. Last, a push broker's line is
// taken away and put back (tools/virtual-line), which is why this program
// must run in the build tree whose line it is.
#include "bench_broker_win32.h"
#include "bench_quick.h"
#include "bench_report.h"
#include "bench_setup.h"
#include "bench_stats.h"
#include "broker_client.h"
#include "broker_memory_win32.h"
#include "broker_messaging_win32.h"
#include "broker_protocol.h"
#include "call_costs_win32.h"
#include "client_faults_win32.h"
#include "idle_cost_win32.h"
#include "latency_win32.h"
#include "line_end_win32.h"
#include "line_return_win32.h"
#include "minimal_client_win32.h"
#include "notification_cost_win32.h"
#include "peer_process_win32.h"
#include "receive_throughput_win32.h"
#include "round_trip_win32.h"
#include "send_beside_socket_win32.h"
#include "send_only_win32.h"
#include "send_throughput_win32.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace {

// Registered clients that wait on the silent line.
const int IDLE_CLIENTS = 8;

// The bare figures of both passes.
struct Pooled {
    std::vector<StreamRun> bareReceive, wakeReceive;
    std::vector<double> bareSend, bareLatency, wakeLatency, wakePostLatency;

    double ReceiveRate() const
    {
        std::vector<double> rates;
        for (const StreamRun& run : bareReceive) {
            rates.push_back(run.rate);
        }
        return Median(rates);
    }
};

void Append(std::vector<double>& to, const std::vector<double>& samples)
{
    to.insert(to.end(), samples.begin(), samples.end());
}

void BarePass(const BenchSetup& setup, Pooled& pooled)
{
    Progress("bare read loop, bare write loop, bare latency, bare wake-up by the port (alone, and posting)");
    for (int run = 0; run < setup.scale.throughputRuns; ++run) {
        pooled.bareReceive.push_back(BareReceive(setup));
        pooled.wakeReceive.push_back(BareWakeReceive(setup));
        pooled.bareSend.push_back(BareSendRate(setup));
    }
    Append(pooled.bareLatency, BareLatencies(setup));
    Append(pooled.wakeLatency, WakeLatencies(setup));
    Append(pooled.wakePostLatency, WakePostLatencies(setup));
}

// Send throughput through the library and through the minimal client.
struct SendRates {
    std::vector<double> library, minimal;
    std::string minimalClaims;  // how often the minimal client's sends found SendFlag still set
};

// The runs of both, taken in turn.
SendRates MeasureSends(const BenchSetup& setup, BrokerClient& client, MinimalClient& minimal, LineEnd& device)
{
    SendRates rates;
    for (int run = 0; run < setup.scale.throughputRuns; ++run) {
        rates.library.push_back(BrokerSendRate(
            setup, [&](const uint8_t* data, size_t size) { client.Send(data, size); }, device));
        rates.minimal.push_back(BrokerSendRate(
            setup, [&](const uint8_t* data, size_t size) { minimal.Send(data, size); }, device));
    }
    rates.minimalClaims = std::to_string(minimal.ClaimsFoundHeld()) + " of " + std::to_string(minimal.Claims()) +
                          " claims found SendFlag still set";
    return rates;
}

// Each figure through the library and through the minimal client.
struct ThroughBroker {
    ReceiveRates receiveLib1, receiveLib50, receiveMin;
    SendRates send;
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
    ReportRoundTrip(setup, peer, broker, client, "");

    LineEnd device(setup.deviceName);
    Drain(device);
    // A thread is one client to the broker, however many BrokerClient
    // objects it makes: this one registers, and the others, which differ
    // only in how often they tick, receive what is posted to the thread.
    client.Register(1);
    BrokerClient slow(broker.Info(), TickingEvery(50));
    MinimalClient minimal(broker.Info());
    Progress("receive throughput through the broker");
    for (int run = 0; run < setup.scale.throughputRuns; ++run) {
        MeasureBrokerReceive(setup, broker, LibraryBursts(client), device, through.receiveLib1);
        MeasureBrokerReceive(setup, broker, LibraryBursts(slow), device, through.receiveLib50);
        MeasureBrokerReceive(setup, broker, minimal.Bursts(0.001), device, through.receiveMin);
    }
    Progress("send throughput through the broker");
    through.send = MeasureSends(setup, client, minimal, device);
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

// The same figures through a broker started with --push, whose clients do
// not tick it.
struct ThroughPush {
    bool libraryKnows = false;  // the library learnt that the broker pushes
    ReceiveRates receiveLib, receiveMin;
    SendRates send;
    std::vector<double> latencyLib, latencyMin;
};

// The writes whose latency a push broker's clients are timed on come at
// random, 1 to 3 ms apart.
const uint32_t PUSH_SPREAD_MS = 2;

void PushPass(const BenchSetup& setup, ThroughPush& through)
{
    PeerProcess peer;
    BenchBroker broker(setup, BrokerMode::Push);
    // Were the library not to learn that the broker pushes, it would tick
    // every millisecond, as the fastest client of the other broker does.
    BrokerClient client(broker.Info(), TickingEvery(1));
    through.libraryKnows = client.Broker().push;
    ReportRoundTrip(setup, peer, broker, client, "push broker");

    LineEnd device(setup.deviceName);
    Drain(device);
    client.Register(1);
    MinimalClient minimal(broker.Info());
    Progress("receive throughput through the push broker");
    for (int run = 0; run < setup.scale.throughputRuns; ++run) {
        MeasureBrokerReceive(setup, broker, LibraryBursts(client), device, through.receiveLib);
        MeasureBrokerReceive(setup, broker, minimal.PushedBursts(), device, through.receiveMin);
    }
    Progress("send throughput through the push broker");
    through.send = MeasureSends(setup, client, minimal, device);
    Progress("latency through the push broker");
    through.latencyLib = BrokerLatencies(setup, LibraryBursts(client), device, PUSH_SPREAD_MS);
    through.latencyMin = BrokerLatencies(setup, minimal.PushedBursts(), device, PUSH_SPREAD_MS);
}

// The library's rate against the minimal client's in the same run.
void ReportAgainstMinimal(const std::string& what, const std::vector<double>& library,
                          const std::vector<double>& minimal)
{
    const double ratio = Median(library) / Median(minimal);
    ReportRow("the library against the minimal client: " + what, MBps(Median(library)),
              "minimal client " + MBps(Median(minimal)), Fixed(ratio, 3), ">= 0.9", Verdict(ratio >= 0.9));
}

// The part that sets the library's send loop beside a loopback socket: its
// name, then the TCP port of the stream it reads.
const char SEND_BESIDE_SOCKET[] = "send-beside-socket:";

// Takes "--only PART" out of argv as TakeQuickOption takes "--quick"; ""
// when not given, and false when PART is missing.
bool TakeOnlyOption(int& argc, char** argv, std::string& part)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--only") != 0) {
            argv[kept++] = argv[i];
        } else if (++i < argc) {
            part = argv[i];
        } else {
            return false;
        }
    }
    argc = kept;
    argv[argc] = nullptr;
    return true;
}

int Run(const BenchSetup& setup)
{
    EnsureMessageQueue();
    Pooled pooled;
    BarePass(setup, pooled);
    {
        PeerProcess peer;
        ReportCallCosts(setup, peer);
    }
    ThroughBroker through;
    BrokerPass(setup, through);
    ThroughPush pushed;
    PushPass(setup, pushed);
    BarePass(setup, pooled);

    // The goal of the broker without push stays what it was; the push
    // broker's is 0.9 of the bare loop.
    const double bareReceive = pooled.ReceiveRate();
    ReportReceiveRow(setup, "BrokerClient::Receive ticking every 1 ms", through.receiveLib1, bareReceive, 0.95);
    ReportReceiveRow(setup, "BrokerClient::Receive ticking every 50 ms (the library's default)",
                     through.receiveLib50, bareReceive, 0.95);
    ReportReceiveRow(setup, "minimal client ticking every 1 ms", through.receiveMin, bareReceive, 0.95);
    const std::string libraryPushed =
        pushed.libraryKnows ? "BrokerClient::Receive, push broker (no ticks)"
                            : "BrokerClient::Receive, push broker (the library did not learn that it pushes: "
                              "ticking every 1 ms)";
    ReportReceiveRow(setup, libraryPushed, pushed.receiveLib, bareReceive, 0.9);
    ReportReceiveRow(setup, "minimal client, push broker (no ticks)", pushed.receiveMin, bareReceive, 0.9);
    ReportWakeReceiveRow(pooled.wakeReceive, bareReceive);
    ReportReceiveCpuRow("push broker, minimal client", pushed.receiveMin, pooled.bareReceive);
    ReportReceiveCpuRow("broker without push, minimal client ticking every 1 ms", through.receiveMin,
                        pooled.bareReceive);

    const double bareSend = Median(pooled.bareSend);
    const std::string requests = std::to_string(SEND_BUFFER_SIZE) + "-byte requests";
    ReportSendRow("BrokerClient::Send in " + requests + " (SendFlag claim)", through.send.library, bareSend);
    ReportSendRow("minimal client, " + requests + " with the SendFlag claim (" + through.send.minimalClaims + ")",
                  through.send.minimal, bareSend);
    ReportSendRow("BrokerClient::Send in " + requests + ", push broker", pushed.send.library, bareSend);
    ReportSendRow("minimal client, " + requests + ", push broker (" + pushed.send.minimalClaims + ")",
                  pushed.send.minimal, bareSend);

    ReportLatencyRow("BrokerClient::Receive", through.latencyLib2, 2, pooled.bareLatency);
    ReportLatencyRow("minimal client", through.latencyMin2, 2, pooled.bareLatency);
    ReportLatencyRow("BrokerClient::Receive", through.latencyLib10, 10, pooled.bareLatency);
    ReportLatencyRow("minimal client", through.latencyMin10, 10, pooled.bareLatency);
    const std::string libraryLatency =
        pushed.libraryKnows ? "BrokerClient::Receive (no ticks)" : "BrokerClient::Receive (ticking every 1 ms)";
    ReportPushLatencyRow(libraryLatency, pushed.latencyLib, pooled.bareLatency);
    ReportPushLatencyRow("minimal client (no ticks)", pushed.latencyMin, pooled.bareLatency);
    ReportWakeLatencyRow(pooled.wakeLatency, pooled.bareLatency);
    ReportWakePostLatencyRow(pooled.wakePostLatency, pooled.bareLatency);
    ReportPushAgainstFloorRow(libraryLatency, pushed.latencyLib, pooled.wakePostLatency);
    ReportPushAgainstFloorRow("minimal client (no ticks)", pushed.latencyMin, pooled.wakePostLatency);

    ReportAgainstMinimal("Receive, push broker", pushed.receiveLib.rates, pushed.receiveMin.rates);
    ReportAgainstMinimal("Receive ticking every 1 ms, broker without push", through.receiveLib1.rates,
                         through.receiveMin.rates);
    ReportAgainstMinimal("Send, push broker", pushed.send.library, pushed.send.minimal);
    ReportAgainstMinimal("Send, broker without push", through.send.library, through.send.minimal);

    ReportIdleCosts(setup, IDLE_CLIENTS);
    ReportNotificationCosts(setup);
    ReportClientFaults(setup);
    ReportLineReturn(setup, pooled.wakeLatency);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    BenchSetup setup;
    if (TakeQuickOption(argc, argv)) {
        setup.scale = QUICK_SCALE;
    }
    std::string only;
    if (!TakeOnlyOption(argc, argv, only) ||
        (only != "" && only != "client-faults" && only != "send" && only.rfind(SEND_BESIDE_SOCKET, 0) != 0) ||
        argc < 3) {
        std::fprintf(stderr, "usage: system_bench [--quick] [--only client-faults|send|send-beside-socket:TCP_PORT] "
                             "PORT_COM DEVICE_COM [BROKER_EXE]\n");
        return 2;
    }
    setup.portName = argv[1];
    setup.deviceName = argv[2];
    if (argc > 3) {
        setup.brokerExe = argv[3];
    }
    DeleteFileA(BrokerLogPath().c_str());  // each run's log on its own
    try {
        if (only == "client-faults") {
            EnsureMessageQueue();
            ReportClientFaults(setup);
            return 0;
        }
        if (only.rfind(SEND_BESIDE_SOCKET, 0) == 0) {
            const int port = std::stoi(only.substr(sizeof SEND_BESIDE_SOCKET - 1));
            return RunSendBesideSocket(setup, static_cast<uint16_t>(port));
        }
        return only == "send" ? RunSendOnly(setup) : Run(setup);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "system_bench: %s\n", failure.what());
        return 1;
    }
}
