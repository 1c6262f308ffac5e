#include "client_faults_win32.h"

#include "bench_broker_win32.h"
#include "bench_report.h"
#include "bench_stats.h"
#include "broker_client.h"
#include "broker_protocol.h"
#include "latency_win32.h"
#include "line_end_win32.h"
#include "peer_process_win32.h"
#include "receive_throughput_win32.h"
#include "unix_side_win32.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The writes whose latency is timed come at random, 1 to 3 ms apart; the
// client of a broker without push ticks it every millisecond.
const uint32_t SPREAD_MS = 2;
const uint32_t TICK_MS = 1;
const DWORD UNIX_WAIT_MS = 20000;

struct Figures {
    ReceiveRates receive;
    std::vector<double> latency;
};

// One run of the healthy client's figures with the broker as it stands,
// added to into. A failure says where it happened: `where`, the broker, the
// round and how the other clients stand.
void Measure(const BenchSetup& setup, const BenchBroker& broker, BrokerClient& client, LineEnd& device,
             const std::string& where, Figures& into)
{
    try {
        MeasureBrokerReceive(setup, broker, LibraryBursts(client), device, into.receive);
        const std::vector<double> latency = BrokerLatencies(setup, LibraryBursts(client), device, SPREAD_MS);
        into.latency.insert(into.latency.end(), latency.begin(), latency.end());
    } catch (const std::exception& failure) {
        throw std::runtime_error(where + ": " + failure.what());
    }
}

// Posts a request on behalf of the peer's thread, as the peer would post it
// itself; the client's query of the tag after it is answered once the broker
// has handled it, and says whether the tag is held.
bool RequestForPeer(const BenchBroker& broker, BrokerClient& client, DWORD peerThread, UINT message, uint8_t tag)
{
    PostThreadMessageA(broker.Info().threadId, message, peerThread, tag);
    return client.IsTagTaken(tag);
}

void ReportRows(const std::string& broker, const std::string& trouble, const Figures& faulty, const Figures& healthy)
{
    const double rate = Median(faulty.receive.rates);
    const double baseRate = Median(healthy.receive.rates);
    ReportRow("receive throughput device→client, " + broker + ", another client " + trouble,
              MBps(rate), "same broker, every client taking its notifications " + MBps(baseRate),
              Fixed(rate / baseRate, 3), ">= 0.9", Verdict(rate / baseRate >= 0.9));
    const double p99 = Percentile(faulty.latency, 0.99);
    const double baseP99 = Percentile(healthy.latency, 0.99);
    ReportRow("latency port→client holding the bytes, " + broker + ", another client " + trouble +
                  ": median (p99) of " + std::to_string(faulty.latency.size()),
              Milli(Median(faulty.latency)) + " (" + Milli(p99) + ")",
              "every client taking its notifications " + Milli(Median(healthy.latency)) + " (p99 " +
                  Milli(baseP99) + ")",
              "p99 " + (p99 >= baseP99 ? "+" + Milli(p99 - baseP99) : "−" + Milli(baseP99 - p99)),
              "p99 within 1 ms", Verdict(p99 - baseP99 <= 0.001));
}

// One broker, two peers registered beside the measured client. Each round
// takes the figures with every client healthy, with the first peer stopped
// (then continued), and with the second killed; the killed one's entry is
// then unregistered and a new peer takes its place, so that every round
// starts alike and a drift of the machine's speed falls on all three.
void FaultPass(const BenchSetup& setup, BrokerMode mode, const std::string& name)
{
    const uint8_t STOPPED_TAG = 2, KILLED_TAG = 3;
    BenchBroker broker(setup, mode);
    BrokerClient client(broker.Info(), TickingEvery(TICK_MS));
    client.Register(1);
    const std::string mark = UniqueToken();
    PeerProcess toStop(mark);
    std::unique_ptr<PeerProcess> toKill(new PeerProcess());
    if (!RequestForPeer(broker, client, toStop.ThreadId(), WM_BROKER_REGISTER, STOPPED_TAG) ||
        !RequestForPeer(broker, client, toKill->ThreadId(), WM_BROKER_REGISTER, KILLED_TAG)) {
        throw std::runtime_error("a peer could not be registered as a client");
    }
    const int pid = UnixProcessWithToken(mark, UNIX_WAIT_MS);
    LineEnd device(setup.deviceName);
    Drain(device);

    Progress("receive throughput and latency, " + name + ": every client healthy, one stopped, one killed");
    Figures healthy, stopped, killed;
    for (int round = 0; round < setup.scale.throughputRuns; ++round) {
        const std::string where = name + ", round " + std::to_string(round + 1) + ", ";
        Measure(setup, broker, client, device, where + "every client healthy", healthy);

        if (!StopUnixProcess(pid, UNIX_WAIT_MS)) {
            throw std::runtime_error("the peer's wine process could not be stopped");
        }
        Measure(setup, broker, client, device, where + "another client stopped", stopped);
        if (!ContinueUnixProcess(pid, UNIX_WAIT_MS)) {
            throw std::runtime_error("the stopped peer could not be continued");
        }

        toKill->Kill();
        Measure(setup, broker, client, device, where + "another client killed", killed);
        RequestForPeer(broker, client, toKill->ThreadId(), WM_BROKER_UNREGISTER, KILLED_TAG);
        toKill.reset(new PeerProcess());
        if (!RequestForPeer(broker, client, toKill->ThreadId(), WM_BROKER_REGISTER, KILLED_TAG)) {
            throw std::runtime_error("a new peer could not be registered as a client");
        }
    }

    ReportRows(name, "stopped (SIGSTOP)", stopped, healthy);
    ReportRows(name, "killed", killed, healthy);
}

}  // namespace

void ReportClientFaults(const BenchSetup& setup)
{
    FaultPass(setup, BrokerMode::Push, "push broker");
    FaultPass(setup, BrokerMode::Ticked, "broker without push, client ticking every 1 ms");
}
