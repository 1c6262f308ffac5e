// Measures a server that shares a serial line over TCP beside other servers
// of the same kind of line, in the same run: throughput device → TCP clients
// and TCP client → device, and the latency from the device's write to the
// clients holding the bytes, for 1 and for 4 clients. The servers are
// measured in turn within each round, so that the machine's load falls on
// them alike; throughputs are the median of the rounds, latencies pooled.
//
//   tcp_line_bench [--quick] [--rounds N] [--megabytes N] [--samples N]
//       --subject LINE --baseline LINE [--baseline LINE...] [--reference LINE...]
//       [--cpu LABEL=NAME:PID...] [--only from-device|to-device|latency --clients 1|4]
//
// LINE is LABEL=PROTOCOL:PORT:DEVICE[:MAX-CLIENTS], PROTOCOL raw or telnet,
// the server listening on 127.0.0.1:PORT, DEVICE the far end of its pty pair.
// The subject gets a row against each baseline, with the goals; a reference
// (a bare relay, say) gets one against the first baseline, for scale. --cpu
// names a process that serves the line LABEL (ser2net, the bridge, the broker,
// the wineserver): the CPU time it spends in each throughput run is reported
// per MB moved, beside this program's own. Rows go to standard output
// (bench_report.h), each run's figures to standard error. --only makes a
// profile run instead: that measurement alone (for the one number of clients
// --clients names, or each), its figures on standard error, no rows.
#include "bench_quick.h"
#include "bench_report.h"
#include "bench_stats.h"
#include "line_measures.h"
#include "process_cpu.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
const double THROUGHPUT_GOAL = 0.8;
const double P99_MARGIN_GOAL = 0.5e-3;
const size_t LATENCY_WRITE = 16;
const unsigned CLIENT_COUNTS[] = {1, 4};

struct Settings {
    unsigned rounds = 3;
    uint64_t bytes = 8u << 20;
    unsigned samples = 400;
    // A profile run (a server traced, say): one measurement, one number of
    // clients, no rows and no baseline needed.
    std::string only;  // "from-device", "to-device" or "latency"; empty: all
    unsigned clients = 0;  // 0: each of CLIENT_COUNTS
};

ServedLine ParseLine(const std::string& text)
{
    const size_t equals = text.find('=');
    std::vector<std::string> parts;
    size_t from = equals == std::string::npos ? 0 : equals + 1;
    while (from <= text.size()) {
        const size_t colon = text.find(':', from);
        const size_t end = colon == std::string::npos ? text.size() : colon;
        parts.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    if (equals == std::string::npos || (parts.size() != 3 && parts.size() != 4) ||
        (parts[0] != "raw" && parts[0] != "telnet")) {
        throw std::runtime_error("not LABEL=raw|telnet:PORT:DEVICE[:MAX-CLIENTS]: " + text);
    }
    ServedLine line;
    line.label = text.substr(0, equals);
    line.telnet = parts[0] == "telnet";
    line.port = static_cast<uint16_t>(std::stoul(parts[1]));
    line.devicePath = parts[2];
    if (parts.size() == 4) {
        line.maxClients = static_cast<unsigned>(std::stoul(parts[3]));
    }
    return line;
}

// One direction's throughput runs: bytes per second of each round, and the
// CPU seconds of each watched process over them all with the bytes they
// moved; a failed run keeps its reason instead.
struct Throughputs {
    std::vector<double> rates;
    std::vector<double> cpu;
    double bytes = 0;
    std::string error;
};

// What one server showed with one number of clients, pooled over the rounds.
struct Figures {
    Throughputs fromDevice, toDevice;
    LatencySamples latency;
    std::string latencyError;
};

struct Server {
    ServedLine line;
    std::unique_ptr<DeviceEnd> device;
    std::unique_ptr<BytePattern> pattern;
    std::vector<WatchedProcess> watched;  // this program first
    std::map<unsigned, Figures> figures;  // by clients
};

// Runs one measurement on fresh clients; a failure is kept, not thrown, so
// that the other servers and measurements still run.
template <typename Measure>
void Attempt(Server& server, unsigned clients, const char* what, std::string& error, Measure measure)
{
    if (!error.empty()) {
        return;
    }
    try {
        std::vector<TcpClient> connected = ConnectSynchronised(server.line, *server.device, clients);
        measure(connected);
    } catch (const std::exception& failure) {
        error = failure.what();
        std::fprintf(stderr, "%s, %u clients, %s: failed: %s\n", server.line.label.c_str(), clients, what,
                     failure.what());
    }
}

using ThroughputRun = double (*)(DeviceEnd&, std::vector<TcpClient>&, const BytePattern&, uint64_t);

void MeasureThroughput(Server& server, unsigned clients, const Settings& settings, unsigned round,
                       const char* what, ThroughputRun run, Throughputs& into)
{
    Attempt(server, clients, what, into.error, [&](std::vector<TcpClient>& connected) {
        const CpuSpan cpu(server.watched);
        const double seconds = run(*server.device, connected, *server.pattern, settings.bytes);
        const std::vector<double> spent = cpu.Spent();
        into.cpu.resize(spent.size(), 0.0);
        for (size_t i = 0; i < spent.size(); ++i) {
            into.cpu[i] += spent[i];
        }
        into.bytes += static_cast<double>(settings.bytes);
        into.rates.push_back(static_cast<double>(settings.bytes) / seconds);
        std::fprintf(stderr, "round %u: %s, %u clients: %s %.2f MB/s\n", round, server.line.label.c_str(), clients,
                     what, into.rates.back() / 1e6);
    });
}

void MeasureRound(Server& server, unsigned clients, const Settings& settings, unsigned round)
{
    Figures& f = server.figures[clients];
    const auto wanted = [&](const char* what) { return settings.only.empty() || settings.only == what; };
    if (wanted("from-device")) {
        MeasureThroughput(server, clients, settings, round, "device to clients", DeviceToClients, f.fromDevice);
    }
    if (wanted("to-device")) {
        MeasureThroughput(server, clients, settings, round, "client to device", ClientToDevice, f.toDevice);
    }
    if (!wanted("latency")) {
        return;
    }
    Attempt(server, clients, "latency", f.latencyError, [&](std::vector<TcpClient>& c) {
        LatencySamples round_samples;
        DeviceToClientLatency(*server.device, c, *server.pattern, settings.samples, LATENCY_WRITE, round_samples);
        std::fprintf(stderr, "round %u: %s, %u clients: latency to the last client median %.3f ms, p99 %.3f ms\n",
                     round, server.line.label.c_str(), clients, Median(round_samples.last) * 1e3,
                     Percentile(round_samples.last, 0.99) * 1e3);
        f.latency.first.insert(f.latency.first.end(), round_samples.first.begin(), round_samples.first.end());
        f.latency.last.insert(f.latency.last.end(), round_samples.last.begin(), round_samples.last.end());
    });
}

std::string Clients(unsigned count) { return std::to_string(count) + (count == 1 ? " client" : " clients"); }

std::string Throughput(const Throughputs& runs)
{
    return runs.error.empty() ? MBps(Median(runs.rates)) : "failed: " + runs.error;
}

std::string MedianP99(const std::vector<double>& samples)
{
    return Milli(Median(samples)) + " (p99 " + Milli(Percentile(samples, 0.99)) + ")";
}

std::string Latency(const LatencySamples& samples, unsigned clients, const std::string& error)
{
    if (!error.empty()) {
        return "failed: " + error;
    }
    if (clients == 1) {
        return MedianP99(samples.last);
    }
    return "last " + MedianP99(samples.last) + "; first " + MedianP99(samples.first);
}

// A throughput row: the subject's against one baseline's, goal or none.
void ThroughputRow(const std::string& figure, const Server& subject, const Throughputs& value,
                   const Server& baseline, const Throughputs& base, bool withGoal)
{
    const bool measured = value.error.empty() && base.error.empty();
    const double ratio = measured ? Median(value.rates) / Median(base.rates) : 0.0;
    ReportRow(subject.line.label + ": " + figure, Throughput(value), baseline.line.label + " " + Throughput(base),
              measured ? Fixed(ratio, 3) : "-", withGoal ? ">= " + Fixed(THROUGHPUT_GOAL, 1) : "(for reference)",
              withGoal ? Verdict(measured && ratio >= THROUGHPUT_GOAL) : "-");
}

void LatencyRow(const Server& subject, const Server& baseline, unsigned clients, bool withGoal)
{
    const Figures& s = subject.figures.at(clients);
    const Figures& b = baseline.figures.at(clients);
    const bool measured = s.latencyError.empty() && b.latencyError.empty();
    const double margin = measured ? Percentile(s.latency.last, 0.99) - Percentile(b.latency.last, 0.99) : 0.0;
    std::string figure = "latency device write → " +
                         std::string(clients == 1 ? "the client" : "the last of " + Clients(clients)) +
                         " holding 16 bytes: median (p99)";
    ReportRow(subject.line.label + ": " + figure, Latency(s.latency, clients, s.latencyError),
              baseline.line.label + " " + Latency(b.latency, clients, b.latencyError),
              measured ? "p99 " + std::string(margin >= 0 ? "+" : "−") + Milli(margin < 0 ? -margin : margin) : "-",
              withGoal ? "p99 within +0.5 ms" : "(for reference)",
              withGoal ? Verdict(measured && margin <= P99_MARGIN_GOAL) : "-");
}

// "harness 10.0 ms/MB, bridge 120.0 ms/MB, ...": each watched process's CPU
// time per MB moved, or "-" when the runs failed.
std::string CpuPerMB(const Server& server, const Throughputs& runs)
{
    if (runs.cpu.empty() || runs.bytes <= 0) {
        return "-";
    }
    std::string text;
    for (size_t i = 0; i < runs.cpu.size(); ++i) {
        text += (i == 0 ? "" : ", ") + server.watched[i].name + " " +
                Fixed(runs.cpu[i] * 1e3 / (runs.bytes / 1e6), 1) + " ms/MB";
    }
    return text;
}

void CpuRow(const std::string& figure, const Server& subject, const Throughputs& value, const Server& baseline,
            const Throughputs& base)
{
    ReportRow(subject.line.label + ": CPU time per MB, " + figure, CpuPerMB(subject, value),
              baseline.line.label + ": " + CpuPerMB(baseline, base), "-", "(no goal)", "-");
}

void ReportPair(const Server& subject, const Server& baseline, bool withGoal, bool withCpu)
{
    for (unsigned clients : CLIENT_COUNTS) {
        if (clients > subject.line.maxClients || clients > baseline.line.maxClients) {
            continue;
        }
        const Figures& s = subject.figures.at(clients);
        const Figures& b = baseline.figures.at(clients);
        const std::string fromDevice = "device → TCP, " + Clients(clients);
        const std::string toDevice = "TCP → device, one client sending of " + Clients(clients) + " connected";
        ThroughputRow("throughput " + fromDevice + " (each gets every byte)", subject, s.fromDevice, baseline,
                      b.fromDevice, withGoal);
        ThroughputRow("throughput " + toDevice, subject, s.toDevice, baseline, b.toDevice, withGoal);
        LatencyRow(subject, baseline, clients, withGoal);
        if (withCpu) {
            CpuRow(fromDevice, subject, s.fromDevice, baseline, b.fromDevice);
            CpuRow(toDevice, subject, s.toDevice, baseline, b.toDevice);
        }
    }
}

int Usage(const char* why)
{
    std::fprintf(stderr,
                 "tcp_line_bench: %s\nusage: tcp_line_bench [--quick] [--rounds N] [--megabytes N] [--samples N]\n"
                 "  --subject LINE --baseline LINE [--baseline LINE...] [--reference LINE...]\n"
                 "  [--cpu LABEL=NAME:PID...] [--only from-device|to-device|latency [--clients 1|4]]\n"
                 "LINE: LABEL=raw|telnet:PORT:DEVICE[:MAX-CLIENTS]\n",
                 why);
    return 2;
}
}  // namespace

int main(int argc, char** argv)
{
    Settings settings;
    if (TakeQuickOption(argc, argv)) {
        settings.rounds = 1;
        settings.bytes = 256u << 10;
        settings.samples = 30;
    }
    std::vector<Server> servers;
    size_t baselines = 0;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string option = argv[i];
            if (i + 1 >= argc) {
                return Usage(("no value after " + option).c_str());
            }
            const std::string value = argv[++i];
            if (option == "--rounds") {
                settings.rounds = static_cast<unsigned>(std::stoul(value));
            } else if (option == "--megabytes") {
                settings.bytes = static_cast<uint64_t>(std::stod(value) * (1u << 20));
            } else if (option == "--samples") {
                settings.samples = static_cast<unsigned>(std::stoul(value));
            } else if (option == "--only") {
                settings.only = value;
            } else if (option == "--clients") {
                settings.clients = static_cast<unsigned>(std::stoul(value));
            } else if (option == "--subject" || option == "--baseline" || option == "--reference") {
                const bool first = option == "--subject";
                if (first != servers.empty() || (option == "--reference" && baselines == 0)) {
                    return Usage("the subject first, then the baselines, then any references");
                }
                servers.push_back(Server{ParseLine(value), nullptr, nullptr, {{"harness", getpid()}}, {}});
                baselines += option == "--baseline" ? 1u : 0u;
            } else if (option == "--cpu") {
                const size_t equals = value.find('=');
                const size_t colon = value.rfind(':');
                const std::string label = value.substr(0, equals);
                auto server = std::find_if(servers.begin(), servers.end(),
                                           [&](const Server& s) { return s.line.label == label; });
                if (equals == std::string::npos || colon == std::string::npos || colon < equals ||
                    server == servers.end()) {
                    return Usage(("--cpu wants LABEL=NAME:PID of a line named before it: " + value).c_str());
                }
                server->watched.push_back(WatchedProcess{value.substr(equals + 1, colon - equals - 1),
                                                         static_cast<pid_t>(std::stol(value.substr(colon + 1)))});
            } else {
                return Usage(("unknown option " + option).c_str());
            }
        }
        const bool profile = !settings.only.empty();
        if (servers.empty() || (baselines == 0 && !profile) || settings.rounds == 0 || settings.bytes == 0 ||
            settings.samples == 0) {
            return Usage("a subject, a baseline (unless --only), and rounds, bytes and samples above 0");
        }
        if (profile && settings.only != "from-device" && settings.only != "to-device" &&
            settings.only != "latency") {
            return Usage(("--only takes from-device, to-device or latency, not " + settings.only).c_str());
        }
        for (Server& server : servers) {
            server.device = std::make_unique<DeviceEnd>(server.line.devicePath);
            server.pattern = std::make_unique<BytePattern>(server.line.telnet);
        }
    } catch (const std::exception& error) {
        return Usage(error.what());
    }

    // Each round turns the order of the servers by one, so that none always
    // runs first (or right after another's heavy stream).
    for (unsigned round = 1; round <= settings.rounds; ++round) {
        for (unsigned clients : CLIENT_COUNTS) {
            if (settings.clients != 0 && clients != settings.clients) {
                continue;
            }
            for (size_t k = 0; k < servers.size(); ++k) {
                Server& server = servers[(k + round) % servers.size()];
                if (clients <= server.line.maxClients) {
                    MeasureRound(server, clients, settings, round);
                }
            }
        }
    }

    if (!settings.only.empty()) {
        return 0;
    }
    const Server& subject = servers.front();
    for (size_t b = 1; b <= baselines; ++b) {
        ReportPair(subject, servers[b], true, b == 1);
    }
    for (size_t r = baselines + 1; r < servers.size(); ++r) {
        ReportPair(servers[r], servers[1], false, true);
    }
    return 0;
}
