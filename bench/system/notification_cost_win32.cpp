#include "notification_cost_win32.h"

#include "bench_broker_win32.h"
#include "bench_messages_win32.h"
#include "bench_report.h"
#include "bench_stats.h"
#include "broker_client.h"
#include "broker_protocol.h"
#include "clock_win32.h"
#include "line_end_win32.h"
#include "line_stream_win32.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

const size_t BURST_BYTES = 16;

// Registered client threads, one tag each, that note when each notification
// reaches them.
class Listeners {
public:
    Listeners(const BrokerInfo& broker, int count, int rounds)
        : m_arrivals(static_cast<size_t>(count)), m_count(count), m_rounds(rounds),
          m_allArrived(CreateEventA(NULL, FALSE, FALSE, NULL))
    {
        for (int i = 0; i < count; ++i) {
            m_arrivals[static_cast<size_t>(i)].assign(static_cast<size_t>(rounds), 0.0);
            m_threads.emplace_back(&Listeners::Run, this, broker, i);
        }
        while (m_ready.load() < count) {
            if (m_failed.load()) {
                Stop();
                throw std::runtime_error("a listener could not register");
            }
            Sleep(1);
        }
    }
    // Each listener unregisters as it goes: the last one ends the broker.
    ~Listeners() { Stop(); }
    Listeners(const Listeners&) = delete;
    Listeners& operator=(const Listeners&) = delete;

    // Waits up to timeoutMs until every listener has had round's notification.
    bool WaitRound(int round, DWORD timeoutMs)
    {
        const double giveUp = Seconds() + timeoutMs / 1000.0;
        while (m_notified.load() < m_count * (round + 1)) {
            const double left = giveUp - Seconds();
            if (left <= 0 ||
                WaitForSingleObject(m_allArrived.Get(), static_cast<DWORD>(left * 1000.0) + 1) != WAIT_OBJECT_0) {
                return m_notified.load() >= m_count * (round + 1);
            }
        }
        return true;
    }
    double First(int round) const { return Extreme(round, true); }
    double Last(int round) const { return Extreme(round, false); }

private:
    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
            for (DWORD id : m_ids) {
                PostThreadMessageA(id, BENCH_STOP, 0, 0);
            }
        }
        for (std::thread& thread : m_threads) {
            if (thread.joinable()) {
                thread.join();
            }
        }
    }
    double Extreme(int round, bool first) const
    {
        const size_t at = static_cast<size_t>(round);
        double value = m_arrivals[0][at];
        for (const std::vector<double>& arrivals : m_arrivals) {
            value = first ? std::min(value, arrivals[at]) : std::max(value, arrivals[at]);
        }
        return value;
    }
    void Run(BrokerInfo broker, int index)
    {
        try {
            BrokerClient client(broker, TickingEvery(50));
            client.Register(static_cast<uint8_t>(index + 1));
            {
                // One that registers after the others were told to stop would
                // never hear of it.
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_stopping) {
                    return;
                }
                m_ids.push_back(GetCurrentThreadId());
            }
            ++m_ready;
            MSG msg;
            int round = 0;
            while (GetMessageA(&msg, NULL, 0, 0) > 0 && msg.message != BENCH_STOP) {
                if (msg.message == WM_BROKER_DATA && round < m_rounds) {
                    m_arrivals[static_cast<size_t>(index)][static_cast<size_t>(round++)] = Seconds();
                    if ((++m_notified) % m_count == 0) {
                        SetEvent(m_allArrived.Get());
                    }
                }
            }
        } catch (const ClientError&) {
            m_failed = true;
        }
    }

    std::vector<std::vector<double> > m_arrivals;
    const int m_count;
    const int m_rounds;
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::vector<DWORD> m_ids;  // of the listeners that wait for BENCH_STOP
    bool m_stopping = false;   // under m_mutex, as m_ids
    std::atomic<int> m_ready{0};
    std::atomic<int> m_notified{0};
    std::atomic<bool> m_failed{false};
    OwnedHandle m_allArrived;
};

struct NotifyCost {
    double first;  // tick posted until the first client has its notification
    double last;   // ... until the last one has
};

// Ticks the broker until every listener has round's notification, and
// returns when the tick that made the broker read the bytes was posted. A
// tick that reaches the broker before the bytes reach its port finds nothing
// and no notification follows, so it ticks again while WritePos still stands
// where it stood before the bytes were written; the notification belongs to
// the last tick posted before it came. Throws when none comes within the
// benchmark's wait.
double TickUntilNotified(BrokerClient& ticker, Listeners& listeners, int round, int32_t unread)
{
    std::vector<double> ticks;
    const double giveUp = Seconds() + BENCH_WAIT_MS / 1000.0;
    for (;;) {
        if (ticks.empty() || ticker.WritePos() == unread) {
            ticks.push_back(Seconds());
            ticker.Tick();
        }
        if (listeners.WaitRound(round, 200)) {
            break;
        }
        if (Seconds() > giveUp) {
            throw std::runtime_error("a notification did not come");
        }
    }
    const double arrived = listeners.First(round);
    double start = ticks.front();
    for (double tick : ticks) {
        if (tick <= arrived) {
            start = tick;
        }
    }
    return start;
}

NotifyCost NotificationCost(const BenchSetup& setup, int clients)
{
    const int rounds = setup.scale.notifyRounds;
    LineEnd device(setup.deviceName);
    BenchBroker broker(setup);
    BrokerClient ticker(broker.Info(), TickingEvery(50));  // never registered: it only ticks
    std::vector<double> first, last;
    {
        Listeners listeners(broker.Info(), clients, rounds);
        const std::vector<uint8_t> bytes = Stream(BURST_BYTES);
        for (int round = 0; round < rounds; ++round) {
            const int32_t unread = ticker.WritePos();
            device.Write(bytes.data(), bytes.size());
            Sleep(5);  // the bytes are waiting at the port by now, as a rule
            const double start = TickUntilNotified(ticker, listeners, round, unread);
            first.push_back(listeners.First(round) - start);
            last.push_back(listeners.Last(round) - start);
        }
    }  // the last listener to unregister ends the broker
    return NotifyCost{Median(first), Median(last)};
}

}  // namespace

void ReportNotificationCosts(const BenchSetup& setup)
{
    Progress("notification cost");
    const int counts[] = {1, 8, 64};
    NotifyCost costs[3];
    for (int i = 0; i < 3; ++i) {
        costs[i] = NotificationCost(setup, counts[i]);
    }
    for (int i = 0; i < 3; ++i) {
        ReportRow("notification: tick posted until the first / last of " + std::to_string(counts[i]) +
                      " registered clients has WM_BROKER_DATA (median of " +
                      std::to_string(setup.scale.notifyRounds) + ")",
                  Milli(costs[i].first) + " / " + Milli(costs[i].last), "-",
                  i == 0 ? "-" : "+" + Micro((costs[i].last - costs[0].last) / (counts[i] - 1)) + " a client",
                  "(no goal)", "-");
    }
}
