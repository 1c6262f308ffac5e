#include "bench_broker_win32.h"

#include "cpu_time_win32.h"
#include "exe_dir_win32.h"

std::string BrokerLogPath() { return ExeDir() + "bench-broker.log"; }

BenchBroker::BenchBroker(const BenchSetup& setup, BrokerMode mode)
    : m_broker(ExeDir() + setup.brokerExe, setup.portName, BENCH_BAUD, BrokerLogPath(), BENCH_WAIT_MS, mode)
{
}

BenchBroker::BenchBroker(const BenchSetup& setup, const BrokerStartOptions& options)
    : m_broker(ExeDir() + setup.brokerExe, setup.portName, BENCH_BAUD, BrokerLogPath(), BENCH_WAIT_MS, options)
{
}

double BenchBroker::CpuSeconds() const { return ProcessCpuSeconds(m_broker.Info().processId); }

ClientOptions TickingEvery(uint32_t tickMs)
{
    ClientOptions options;
    options.replyTimeoutMs = BENCH_WAIT_MS;
    options.tickIntervalMs = tickMs;
    return options;
}
