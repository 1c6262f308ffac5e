#include "round_trip_win32.h"

#include "bench_messages_win32.h"
#include "bench_report.h"
#include "bench_stats.h"
#include "broker_protocol.h"
#include "clock_win32.h"

#include <windows.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const uint32_t FREE_TAG = 200;  // nobody registers it

double PingPong(DWORD peer, LPARAM i)
{
    const double start = Seconds();
    PostThreadMessageA(peer, BENCH_PING, GetCurrentThreadId(), i);
    MSG msg;
    GetMessageA(&msg, NULL, BENCH_PING, BENCH_PING);
    return Seconds() - start;
}

double RawQuery(DWORD broker)
{
    const double start = Seconds();
    PostThreadMessageA(broker, WM_BROKER_QUERY, GetCurrentThreadId(), FREE_TAG);
    MSG msg;
    GetMessageA(&msg, NULL, WM_BROKER_QUERY, WM_BROKER_QUERY);
    return Seconds() - start;
}

double LibraryQuery(BrokerClient& client)
{
    const double start = Seconds();
    if (client.IsTagTaken(static_cast<uint8_t>(FREE_TAG))) {
        throw std::runtime_error("the free tag reads as taken");
    }
    return Seconds() - start;
}

std::string MedianAndP99(const std::vector<double>& samples)
{
    return Micro(Median(samples)) + " (p99 " + Micro(Percentile(samples, 0.99)) + ")";
}

}  // namespace

void ReportRoundTrip(const BenchSetup& setup, const PeerProcess& peer, const BenchBroker& broker,
                     BrokerClient& client, const std::string& which)
{
    Progress("request round trip" + (which.empty() ? "" : ", " + which));
    const std::string of = which.empty() ? "" : " (" + which + ")";
    const int blockSize = setup.scale.roundTripBlock;
    std::vector<double> bare, raw, library;
    for (int i = 0; i < blockSize; ++i) {  // warm-up
        PingPong(peer.ThreadId(), i);
        RawQuery(broker.Info().threadId);
        LibraryQuery(client);
    }
    for (int block = 0; block < setup.scale.roundTripBlocks; ++block) {
        for (int i = 0; i < blockSize; ++i) {
            bare.push_back(PingPong(peer.ThreadId(), i));
        }
        for (int i = 0; i < blockSize; ++i) {
            library.push_back(LibraryQuery(client));
        }
        for (int i = 0; i < blockSize; ++i) {
            raw.push_back(RawQuery(broker.Info().threadId));
        }
    }
    const double bareMedian = Median(bare);
    const std::string baseline = "ping-pong " + MedianAndP99(bare);
    const double ratio = Median(library) / bareMedian;
    ReportRow("request round trip" + of + ": BrokerClient::IsTagTaken of a free tag, median (p99)",
              MedianAndP99(library), baseline, Fixed(ratio, 2) + "×", "<= 1.1×", Verdict(ratio <= 1.1));
    const double rawRatio = Median(raw) / bareMedian;
    ReportRow("request round trip" + of +
                  ": bare post of WM_BROKER_QUERY and GetMessageA of the reply (no library)",
              MedianAndP99(raw), baseline, Fixed(rawRatio, 2) + "×", "(for reference)", "-");
    const double libraryRatio = Median(library) / Median(raw);
    ReportRow("request round trip" + of + ": the library's query against the bare post and GetMessageA",
              MedianAndP99(library), "bare query " + MedianAndP99(raw), Fixed(libraryRatio, 2) + "×", "<= 1.1×",
              Verdict(libraryRatio <= 1.1));
}
