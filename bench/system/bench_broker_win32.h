// The real broker exe on the line's port end, started as the library starts
// it (ticked, or with --push), with its output appended to a log beside this
// program.
#pragma once

#include "bench_setup.h"
#include "broker_client.h"
#include "started_broker_win32.h"

#include <windows.h>

#include <string>

// Where every broker of a run logs; the run starts it afresh.
std::string BrokerLogPath();

class BenchBroker {
public:
    // Starts setup.brokerExe on setup.portName in the given mode and waits
    // until it answers. Throws ClientError as StartBroker does, and when its
    // process cannot be opened.
    explicit BenchBroker(const BenchSetup& setup, BrokerMode mode = BrokerMode::Ticked);
    // The same with the options' mode and words (--status).
    BenchBroker(const BenchSetup& setup, const BrokerStartOptions& options);

    const BrokerInfo& Info() const { return m_broker.Info(); }
    // Open for querying its memory and for waiting on its end.
    HANDLE Process() const { return m_broker.Process(); }
    // The CPU time its threads have used so far (cpu_time_win32.h).
    double CpuSeconds() const;

private:
    // Ends with the last client's unregistration; one still up at the end
    // is told to quit, and stopped if it will not.
    StartedBroker m_broker;
};

// A client of the benchmark's broker that ticks every tickMs while it waits
// in Receive, and waits for any reply as long as the benchmark waits.
ClientOptions TickingEvery(uint32_t tickMs);
