#include "line_return_win32.h"

#include "bare_open_win32.h"
#include "bench_broker_win32.h"
#include "bench_report.h"
#include "bench_stats.h"
#include "broker_client.h"
#include "broker_log_win32.h"
#include "clock_win32.h"
#include "cpu_time_win32.h"
#include "exe_dir_win32.h"
#include "joined_thread_win32.h"
#include "line_end_win32.h"
#include "line_stream_win32.h"
#include "linux_process_win32.h"
#include "virtual_line_win32.h"

#include <windows.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

// The broker's back-off starts at 10 ms and doubles up to a second, which it
// reaches about 1.3 s after the loss; a little later its attempts are a
// second apart.
const DWORD BACKED_OFF_MS = 2000;
const double GOAL_SECONDS = 1.5;

// "\\.\COM17" names virtual line 17.
int LineNumberOf(const std::string& portName)
{
    size_t at = portName.size();
    while (at > 0 && std::isdigit(static_cast<unsigned char>(portName[at - 1]))) {
        --at;
    }
    return std::atoi(portName.c_str() + at);
}

// Milliseconds since 1970 (UTC), the clock of the status block's changedAtMs.
double SystemMs()
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER value;
    value.LowPart = now.dwLowDateTime;
    value.HighPart = now.dwHighDateTime;
    return static_cast<double>(value.QuadPart) / 10000.0 - 11644473600000.0;
}

BrokerLine LineOf(const BenchBroker& broker)
{
    BrokerLine line;
    if (!ReadBrokerLine(broker.Info(), line)) {
        throw std::runtime_error("the broker publishes no status block");
    }
    return line;
}

void WaitForLine(const BenchBroker& broker, bool up)
{
    const double giveUp = Seconds() + BENCH_WAIT_MS / 1000.0;
    while (LineOf(broker).up != up) {
        if (Seconds() > giveUp) {
            throw std::runtime_error(std::string("the broker never told its line ") + (up ? "back" : "gone"));
        }
        Sleep(1);
    }
}

void Pull(int line, const BenchBroker& broker)
{
    if (!StopVirtualLine(line)) {
        throw std::runtime_error("virtual line " + std::to_string(line) + " could not be stopped");
    }
    WaitForLine(broker, false);
}

// The device once its line is back: it opens its end and writes a few bytes
// every millisecond until stopped, so that whenever the broker has its end
// open and reads, bytes are there.
class ReturningDevice {
public:
    explicit ReturningDevice(const std::string& name) : m_thread(&ReturningDevice::Run, this, name) {}
    ~ReturningDevice()
    {
        m_stop = true;
        m_thread.join();
    }
    ReturningDevice(const ReturningDevice&) = delete;
    ReturningDevice& operator=(const ReturningDevice&) = delete;

    // Why the device stopped writing early; "" while it writes.
    std::string Error() const
    {
        return m_failed ? m_error : std::string();
    }

private:
    void Run(std::string name)
    {
        try {
            LineEnd device(name);
            const std::vector<uint8_t> bytes = Stream(16);
            while (!m_stop) {
                device.Write(bytes.data(), bytes.size());
                Sleep(1);
            }
        } catch (const std::exception& error) {
            m_error = error.what();
            m_failed = true;
        }
    }

    std::string m_error;
    std::atomic<bool> m_failed{false};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;  // last: it starts with every member above made
};

// One return: seconds from the moment both ends of the line exist again
// until the client holds a byte, and until the broker had it back (opened
// and set up, by its status block's clock).
struct Return {
    double total;
    double toBack;
};

Return MeasureReturn(const BenchSetup& setup, int line, const BenchBroker& broker, BrokerClient& client)
{
    std::atomic<bool> started{false};
    // The start runs to its end by itself, bounded by its own wait.
    JoinedThread starter([&](const std::atomic<bool>&) { started = StartVirtualLine(line); });
    const double giveUp = Seconds() + BENCH_WAIT_MS / 1000.0;
    while (!VirtualLineEndsExist(line)) {
        if (Seconds() > giveUp) {
            throw std::runtime_error("the ends of virtual line " + std::to_string(line) + " never appeared");
        }
        SwitchToThread();
    }
    const double returnAt = Seconds();
    const double returnAtMs = SystemMs();
    Return result = {0, 0};
    bool held = false;
    std::string deviceError;
    {
        ReturningDevice device(setup.deviceName);
        RingBurst burst;
        held = client.Receive(burst, BENCH_WAIT_MS);
        result.total = Seconds() - returnAt;
        deviceError = device.Error();
    }
    starter.Join();
    if (!started || !held) {
        throw std::runtime_error(!started ? "virtual line " + std::to_string(line) + " could not be started"
                                          : "no byte came after the line's return " + deviceError);
    }
    result.toBack = (static_cast<double>(LineOf(broker).changedAtMs) - returnAtMs) / 1000.0;
    RingBurst rest;
    while (client.Receive(rest, 100)) {
    }
    return result;
}

// What the broker and the wineserver spend over `seconds`, the broker's
// line gone or (for the baseline) up and silent; each -1 when it cannot be
// read. The broker's time is read from its Linux process to the nanosecond,
// where GetThreadTimes would give whole ticks of 10 ms.
struct SpanCost {
    double broker;
    double wineserver;
    uint64_t logLines;
};

double LinuxCpu(uint32_t pid)
{
    double seconds = 0;
    return pid != 0 && LinuxCpuSeconds(pid, seconds) ? seconds : -1;
}

SpanCost MeasureSpan(uint32_t brokerPid, double seconds)
{
    const BrokerLogMark mark;
    const double broker = LinuxCpu(brokerPid);
    const double wineserver = LinuxCpu(WineserverPid());
    Sleep(static_cast<DWORD>(seconds * 1000.0));
    const double brokerEnd = LinuxCpu(brokerPid);
    const double wineserverEnd = LinuxCpu(WineserverPid());
    return SpanCost{broker < 0 || brokerEnd < 0 ? -1 : brokerEnd - broker,
                    wineserver < 0 || wineserverEnd < 0 ? -1 : wineserverEnd - wineserver, mark.Since().lines};
}

std::string CpuText(double seconds)
{
    return seconds < 0 ? std::string("not read") : Milli(seconds);
}

// The baselines of the broker's CPU time while its line is gone, from the
// same run.
struct GoneBaselines {
    SpanCost silent;     // the same broker as long with its line up and nothing on it
    double paced;        // this program making the broker's attempts a second apart, as long
    AttemptCost looped;  // bare attempts back to back
    double portClass;    // an attempt through the broker's port class, back to back
};

void ReportGoneCost(const SpanCost& gone, const GoneBaselines& base, double seconds)
{
    // At the back-off's limit: an attempt a second.
    const double attempts = seconds;
    const double paced = attempts * base.paced;
    const bool read = gone.broker >= 0 && base.silent.broker >= 0 && paced > 0;
    ReportRow("broker CPU time while its line is gone for " + Fixed(seconds, 0) +
                  " s, push broker, back-off at its limit (an attempt to open the port a second, about " +
                  Fixed(attempts, 0) + ", none logged; CPU time from the Linux threads' schedstat)",
              CpuText(gone.broker) + " (" + (read ? Micro(gone.broker / attempts) : "-") + " an attempt; " +
                  std::to_string(gone.logLines) + " log lines; wineserver " + CpuText(gone.wineserver) + ")",
              "this program as long making the broker's attempts bare (a wait of a second, a look at its "
                  "queue, the open through the broker's port class, which fails in " +
                  base.looped.failedAt + " with error " + std::to_string(base.looped.error) + "): " +
                  Milli(paced) + " (" + Micro(base.paced) + " an attempt); the same broker as long with its "
                  "line up and silent: " + CpuText(base.silent.broker) + " (wineserver " +
                  CpuText(base.silent.wineserver) + "); back to back, the platform's calls alone " +
                  Micro(base.looped.cpuSeconds) + " (" + Micro(base.looped.wallSeconds) +
                  " wall), through the port class " + Micro(base.portClass),
              read ? Fixed(gone.broker / paced, 2) + "×; beyond the bare attempts " + Milli(gone.broker - paced)
                   : "-",
              "0 ms beyond the attempts (a fifth of them: the noise of a shared machine)",
              read ? Verdict(base.silent.broker < 0.001 && gone.logLines == 0 && gone.broker <= 1.2 * paced) : "-");
}

void ReportReturns(const std::vector<Return>& returns, const std::vector<double>& opens,
                   const std::vector<double>& wakeLatencies, double goneSeconds)
{
    std::vector<double> totals, toBack, afterBack;
    for (const Return& r : returns) {
        totals.push_back(r.total);
        toBack.push_back(r.toBack);
        afterBack.push_back(r.total - r.toBack);
    }
    const double max = Percentile(totals, 1.0);
    ReportRow("line back → a client holding its first byte, push broker, the line gone " + Fixed(goneSeconds, 0) +
                  " s or more (attempts a second apart): median (max) of " + std::to_string(returns.size()) +
                  " returns; of the median, the wait for the next attempt with the open (to the status "
                  "block's \"back\"), and the broker's first read to the client",
              Milli(Median(totals)) + " (max " + Milli(max) + "): to \"back\" " + Milli(Median(toBack)) +
                  ", back → the byte held " + Milli(Median(afterBack)),
              "back-off step 1000 ms; bare open and set-up " + Milli(Median(opens)) +
                  "; bare loop woken by its port " + Milli(Median(wakeLatencies)),
              "-", "< 1.5 s", Verdict(max < GOAL_SECONDS));
}

}  // namespace

void ReportLineReturn(const BenchSetup& setup, const std::vector<double>& wakeLatencies)
{
    Progress("a push broker's line taken away and put back");
    const int line = LineNumberOf(setup.portName);
    const std::vector<double> opens = BareOpens(setup.portName, setup.scale.lineReturns * 10);
    BrokerStartOptions options;
    options.mode = BrokerMode::Push;
    options.status = true;  // the block that tells whether the line is up, and since when
    BenchBroker broker(setup, options);
    const uint32_t brokerPid = LinuxProcessOfProgram(ExeDir() + setup.brokerExe);
    BrokerClient client(broker.Info(), TickingEvery(1));
    client.Register(1);

    GoneBaselines base;
    base.silent = MeasureSpan(brokerPid, setup.scale.goneCpuSeconds);
    Pull(line, broker);
    Sleep(BACKED_OFF_MS);
    const SpanCost gone = MeasureSpan(brokerPid, setup.scale.goneCpuSeconds);
    // After the broker's span, not beside it: this program's reading of
    // /proc goes through the wineserver too.
    base.paced = PacedAttemptSeconds(setup.portName, setup.scale.goneCpuSeconds);
    base.looped = BareFailedAttempts(setup.portName, setup.scale.callsPerCost * 5);
    base.portClass = PortClassAttemptSeconds(setup.portName, setup.scale.callsPerCost * 5);
    std::vector<Return> returns = {MeasureReturn(setup, line, broker, client)};
    for (int i = 1; i < setup.scale.lineReturns; ++i) {
        Pull(line, broker);
        Sleep(static_cast<DWORD>(setup.scale.goneSeconds * 1000.0));
        returns.push_back(MeasureReturn(setup, line, broker, client));
    }
    ReportGoneCost(gone, base, setup.scale.goneCpuSeconds);
    ReportReturns(returns, opens, wakeLatencies, setup.scale.goneSeconds);
}  // the client unregisters last, and the broker ends
