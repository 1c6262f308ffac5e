#include "idle_cost_win32.h"

#include "bench_broker_win32.h"
#include "bench_report.h"
#include "broker_client.h"
#include "broker_log_win32.h"
#include "clock_win32.h"

#include <windows.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Client threads, one tag each, that wait in Receive until told to stop.
class IdleClients {
public:
    IdleClients(const BrokerInfo& broker, int count)
    {
        for (int i = 0; i < count; ++i) {
            m_threads.emplace_back(&IdleClients::Run, this, broker, i);
        }
        const double giveUp = Seconds() + BENCH_WAIT_MS / 1000.0;
        while (m_ready.load() + m_failed.load() < count && Seconds() < giveUp) {
            Sleep(1);
        }
        if (m_ready.load() < count) {
            Stop();
            throw std::runtime_error("an idle client could not register");
        }
    }
    // Each unregisters as it goes: the last one ends the broker.
    ~IdleClients() { Stop(); }
    IdleClients(const IdleClients&) = delete;
    IdleClients& operator=(const IdleClients&) = delete;

    int Bursts() const { return m_bursts.load(); }

private:
    void Stop()
    {
        m_stop = true;
        for (std::thread& thread : m_threads) {
            thread.join();
        }
        m_threads.clear();
    }
    void Run(BrokerInfo broker, int index)
    {
        try {
            ClientOptions options;  // the library's default tick interval
            options.replyTimeoutMs = BENCH_WAIT_MS;
            BrokerClient client(broker, options);
            client.Register(static_cast<uint8_t>(index + 1));
            ++m_ready;
            RingBurst burst;
            while (!m_stop.load()) {
                if (client.Receive(burst, 100)) {
                    ++m_bursts;
                }
            }
        } catch (const ClientError&) {
            ++m_failed;
        }
    }

    std::vector<std::thread> m_threads;
    std::atomic<int> m_ready{0};
    std::atomic<int> m_failed{0};
    std::atomic<int> m_bursts{0};
    std::atomic<bool> m_stop{false};
};

struct IdleCost {
    double cpuSeconds;
    BrokerLogTally logged;
    bool push;  // the broker said it pushes, so the clients did not tick
};

IdleCost MeasureIdleCost(const BenchSetup& setup, BrokerMode mode, int clients)
{
    BenchBroker broker(setup, mode);
    IdleCost cost = {0, BrokerLogTally(), broker.Info().push};
    {
        IdleClients idle(broker.Info(), clients);
        // The registrations and whatever an earlier run left on the line
        // are over by then.
        Sleep(500);
        const BrokerLogMark mark;
        const int bursts = idle.Bursts();
        const double cpuStart = broker.CpuSeconds();
        Sleep(static_cast<DWORD>(setup.scale.silenceSeconds * 1000.0));
        cost.cpuSeconds = broker.CpuSeconds() - cpuStart;
        cost.logged = mark.Since();
        if (idle.Bursts() != bursts) {
            throw std::runtime_error("a burst came on the silent line");
        }
    }  // the last client to unregister ends the broker
    return cost;
}

std::string Described(const IdleCost& cost)
{
    return Milli(cost.cpuSeconds) + " (" + std::to_string(cost.logged.lines) + " log lines, " +
           std::to_string(cost.logged.ticks) + " ticks)";
}

}  // namespace

void ReportIdleCosts(const BenchSetup& setup, int clients)
{
    Progress("a silent line with idle clients");
    const IdleCost ticked = MeasureIdleCost(setup, BrokerMode::Ticked, clients);
    const IdleCost pushed = MeasureIdleCost(setup, BrokerMode::Push, clients);
    const std::string seconds = Fixed(setup.scale.silenceSeconds, 0) + " s";
    ReportRow("broker CPU time over " + seconds + " of silence, " + std::to_string(clients) +
                  " registered clients waiting in BrokerClient::Receive, push broker" +
                  (pushed.push ? " (no ticks)" : " (the library did not learn that it pushes: ticking)"),
              Described(pushed),
              "broker without push, clients ticking every " + std::to_string(ClientOptions().tickIntervalMs) +
                  " ms: " + Described(ticked),
              "-", "none spent", Verdict(pushed.cpuSeconds == 0 && pushed.logged.lines == 0));
}
