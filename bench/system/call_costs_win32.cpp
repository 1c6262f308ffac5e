#include "call_costs_win32.h"

#include "bench_report.h"
#include "bench_stats.h"
#include "clock_win32.h"
#include "exe_dir_win32.h"
#include "line_end_win32.h"
#include "overlapped_end_win32.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {

// Posted to the peer, which ignores it; and looked for but never posted.
const UINT UNHEARD = WM_APP + 50;
const UINT NEVER_POSTED = WM_APP + 60;

// The median over five rounds of the time one call takes.
template <typename Call>
double CostOf(int calls, Call call)
{
    std::vector<double> samples;
    for (int round = 0; round < 5; ++round) {
        const double start = Seconds();
        for (int i = 0; i < calls; ++i) {
            call();
        }
        samples.push_back((Seconds() - start) / calls);
    }
    return Median(samples);
}

// How far apart GetTickCount's distinct values lie, on average over 200 ms.
// On Windows that is the timer period (15.6 ms unless raised); wine moves the
// count when its server wakes, so there it depends on what else is going on.
double TickCountStep()
{
    const double start = Seconds();
    DWORD last = GetTickCount();
    int steps = 0;
    while (Seconds() - start < 0.2) {
        const DWORD now = GetTickCount();
        if (now != last) {
            ++steps;
            last = now;
        }
    }
    return steps > 0 ? (Seconds() - start) / steps : 0.2;
}

// The median time that reading 16 bytes that already wait at the port takes
// (ClearCommError, ReadFile and, on a port opened for overlapped I/O, the
// wait for the read's end), over `reads` reads. End is a LineEnd or an
// OverlappedEnd.
template <typename End>
double WaitingReadCost(End& port, LineEnd& device, int reads)
{
    const uint8_t bytes[16] = {};
    uint8_t buffer[64];
    std::vector<double> samples;
    for (int i = 0; i < reads; ++i) {
        device.Write(bytes, sizeof bytes);
        Sleep(2);  // the line's transit is a tenth of that
        const double start = Seconds();
        const size_t got = port.ReadWaiting(buffer, sizeof buffer);
        const double took = Seconds() - start;
        if (got == sizeof bytes) {
            samples.push_back(took);
        } else {
            Sleep(10);
            port.ReadWaiting(buffer, sizeof buffer);
        }
    }
    return Median(samples);
}

void ReportMessageAndLogCosts(const BenchSetup& setup, const PeerProcess& peer)
{
    LineEnd port(setup.portName);
    const std::string logPath = ExeDir() + "bench-calls.log";
    OwnedHandle log(CreateFileA(logPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL));
    const OwnedHandle self(OpenThread(SYNCHRONIZE, FALSE, GetCurrentThreadId()));
    const char line[] = "Send: CLIENT=1A2B,800\n";
    uint8_t buffer[64];
    const int calls = setup.scale.callsPerCost;
    struct Row {
        const char* what;
        double cost;
    };
    const Row rows[] = {
        {"ClearCommError on the port (broker: every poll)",
         CostOf(calls, [&] { port.ReadWaiting(buffer, sizeof buffer); })},
        {"WriteFile of a log line to a file (broker: once a message and once a post)",
         CostOf(calls,
                [&] {
                    DWORD written = 0;
                    WriteFile(log.Get(), line, sizeof line - 1, &written, NULL);
                })},
        {"PostThreadMessageA to another process (broker: every reply and notification)",
         CostOf(calls, [&] { PostThreadMessageA(peer.ThreadId(), UNHEARD, 0, 0); })},
        {"PeekMessageA on an empty queue (library: before each request and in each wait)",
         CostOf(calls,
                [&] {
                    MSG msg;
                    PeekMessageA(&msg, NULL, NEVER_POSTED, NEVER_POSTED, PM_REMOVE);
                })},
        {"WaitForSingleObject(broker thread, 0) (library: is the broker still there)",
         CostOf(calls, [&] { WaitForSingleObject(self.Get(), 0); })},
        {"GetTickCount (library: time-outs and ticks)", CostOf(calls, [&] { GetTickCount(); })},
        {"Sleep(1) (library: each wait for SendFlag to clear once a few yields have not seen it clear)", CostOf(calls / 20, [] { Sleep(1); })},
    };
    for (const Row& row : rows) {
        ReportRow("platform call: " + std::string(row.what), Micro(row.cost), "-", "-", "(profile)", "-");
    }
    ReportRow("GetTickCount's step, the finest interval at which the library can tick (under wine: "
              "while this process alone calls; wine moves it when its server wakes)",
              Milli(TickCountStep()), "-", "-", "(profile)", "-");
    log.Reset();  // a file still open cannot be deleted
    DeleteFileA(logPath.c_str());
}

// The port as each kind of broker holds it, one after the other.
void ReportReadCosts(const BenchSetup& setup)
{
    LineEnd device(setup.deviceName);
    const int reads = setup.scale.callsPerCost / 10;
    double plain = 0;
    {
        LineEnd port(setup.portName);
        Drain(port);
        plain = WaitingReadCost(port, device, reads);
    }
    OverlappedEnd overlapped(setup.portName);
    Drain(overlapped);
    const double pushed = WaitingReadCost(overlapped, device, reads);
    ReportRow("platform call: ClearCommError and ReadFile of 16 bytes that wait, port opened without overlapped "
              "I/O (broker without push: every read)",
              Micro(plain), "-", "-", "(profile)", "-");
    ReportRow("platform call: ClearCommError, ReadFile of 16 bytes that wait and the wait for its end, port "
              "opened for overlapped I/O (push broker: every read)",
              Micro(pushed), "-", "-", "(profile)", "-");
}

}  // namespace

void ReportCallCosts(const BenchSetup& setup, const PeerProcess& peer)
{
    Progress("platform call costs");
    ReportMessageAndLogCosts(setup, peer);
    ReportReadCosts(setup);
}
