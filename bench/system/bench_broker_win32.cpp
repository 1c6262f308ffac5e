#include "bench_broker_win32.h"

#include "broker_protocol.h"
#include "cpu_time_win32.h"
#include "exe_dir_win32.h"

#include <stdexcept>

std::string BrokerLogPath() { return ExeDir() + "bench-broker.log"; }

BenchBroker::BenchBroker(const BenchSetup& setup, BrokerMode mode)
{
    m_info = StartBroker(ExeDir() + setup.brokerExe, setup.portName, BENCH_BAUD, BrokerLogPath(), BENCH_WAIT_MS,
                         mode);
    m_process.Reset(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | SYNCHRONIZE | PROCESS_TERMINATE,
                                FALSE, m_info.processId));
    if (!m_process) {
        const DWORD error = GetLastError();
        PostThreadMessageA(m_info.threadId, WM_BROKER_QUIT, 0, 0);
        throw std::runtime_error("cannot open the broker process (error " + std::to_string(error) + ")");
    }
}

BenchBroker::~BenchBroker()
{
    if (WaitForSingleObject(m_process.Get(), 2000) != WAIT_OBJECT_0) {
        PostThreadMessageA(m_info.threadId, WM_BROKER_QUIT, 0, 0);
        if (WaitForSingleObject(m_process.Get(), 5000) != WAIT_OBJECT_0) {
            TerminateProcess(m_process.Get(), 1);
        }
    }
}

double BenchBroker::CpuSeconds() const { return ProcessCpuSeconds(m_info.processId); }

ClientOptions TickingEvery(uint32_t tickMs)
{
    ClientOptions options;
    options.replyTimeoutMs = BENCH_WAIT_MS;
    options.tickIntervalMs = tickMs;
    return options;
}
