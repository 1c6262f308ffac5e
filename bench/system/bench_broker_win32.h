// The real broker exe on the line's port end, started as the library starts
// it (ticked, or with --push), with its output appended to a log beside this
// program.
#pragma once

#include "bench_setup.h"
#include "broker_client.h"
#include "owned_handle_win32.h"

#include <windows.h>

#include <string>

// Where every broker of a run logs; the run starts it afresh.
std::string BrokerLogPath();

class BenchBroker {
public:
    // Starts setup.brokerExe on setup.portName in the given mode and waits
    // until it answers. Throws ClientError as StartBroker does, or
    // std::runtime_error when its process cannot be opened.
    explicit BenchBroker(const BenchSetup& setup, BrokerMode mode = BrokerMode::Ticked);
    // The broker ends when its last client unregisters; one that is still up
    // is told to quit, and stopped if it will not.
    ~BenchBroker();
    BenchBroker(const BenchBroker&) = delete;
    BenchBroker& operator=(const BenchBroker&) = delete;

    const BrokerInfo& Info() const { return m_info; }
    // Open for querying its memory and for waiting on its end.
    HANDLE Process() const { return m_process.Get(); }
    // The CPU time its threads have used so far (cpu_time_win32.h).
    double CpuSeconds() const;

private:
    BrokerInfo m_info;
    OwnedHandle m_process;
};

// A client of the benchmark's broker that ticks every tickMs while it waits
// in Receive, and waits for any reply as long as the benchmark waits.
ClientOptions TickingEvery(uint32_t tickMs);
