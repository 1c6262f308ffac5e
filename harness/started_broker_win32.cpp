#include "started_broker_win32.h"

#include "broker_protocol.h"

namespace {

// A broker whose last client has just unregistered ends within this.
const DWORD ENDING_MS = 2000;
const DWORD QUIT_MS = 5000;

BrokerStartOptions ModeOnly(BrokerMode mode)
{
    BrokerStartOptions options;
    options.mode = mode;
    return options;
}

}  // namespace

StartedBroker::StartedBroker(const std::string& exePath, const std::string& portName, int32_t baudRate,
                             const std::string& logPath, uint32_t timeoutMs, BrokerMode mode)
    : StartedBroker(exePath, portName, baudRate, logPath, timeoutMs, ModeOnly(mode))
{
}

StartedBroker::StartedBroker(const std::string& exePath, const std::string& portName, int32_t baudRate,
                             const std::string& logPath, uint32_t timeoutMs, const BrokerStartOptions& options)
    : m_info(StartBroker(exePath, portName, baudRate, logPath, timeoutMs, options))
{
    m_process.Reset(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | PROCESS_TERMINATE | SYNCHRONIZE, FALSE,
                                m_info.processId));
    if (!m_process) {
        const DWORD error = GetLastError();
        PostThreadMessageA(m_info.threadId, WM_BROKER_QUIT, 0, 0);
        throw ClientError(ClientErrorKind::System,
                          "cannot open the broker's process (error " + std::to_string(error) + ")");
    }
}

StartedBroker::~StartedBroker()
{
    if (!Wait(ENDING_MS)) {
        PostThreadMessageA(m_info.threadId, WM_BROKER_QUIT, 0, 0);
        if (!Wait(QUIT_MS)) {
            Kill();
        }
    }
}

bool StartedBroker::Wait(DWORD timeoutMs) const
{
    return WaitForSingleObject(m_process.Get(), timeoutMs) == WAIT_OBJECT_0;
}

DWORD StartedBroker::ExitCode() const
{
    DWORD code = 0;
    GetExitCodeProcess(m_process.Get(), &code);
    return code;
}

void StartedBroker::Kill()
{
    if (!Wait(0)) {
        TerminateProcess(m_process.Get(), 99);
        Wait(QUIT_MS);
    }
}
