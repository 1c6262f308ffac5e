// The controller's run: the broker, the device and the clients started in
// turn, the stream watched for its set time (the line pulled and put back as
// often as asked), everyone stopped in order, and the checks and figures
// (soak_report.h, soak_memory.h).
#include "soak_controller_win32.h"

#include "clock_win32.h"
#include "exe_dir_win32.h"
#include "growing_file_win32.h"
#include "line_names.h"
#include "soak_result.h"

namespace {

const int ANCHOR_TAG = 1;
const int WATCHER_TAG = 2;
const int FIRST_CHURN_TAG = 10;
// The last stretch the device sends once nobody sends any more.
const size_t TAIL_BYTES = 1000;

}  // namespace

void Soak::Abort(const std::string& text)
{
    Fail(text);
    m_clients.KillAndShow();
    if (m_broker) {
        m_broker->Kill();
    }
    if (m_log) {
        PumpLog();
        for (const std::string& fault : m_log->faults) {
            std::printf("broker: %s\n", fault.c_str());
        }
    }
    std::printf("SOAK FAILED\n");
    std::fflush(stdout);
    ExitProcess(1);
}

void Soak::PumpLog()
{
    std::string text;
    ReadFileFrom(m_logPath, m_logRead, text);
    if (m_log) {
        m_log->Feed(text);
    }
}

ProcessMemory Soak::BrokerMemory()
{
    ProcessMemory memory;
    if (!SampleMemory(m_broker->Process(), memory)) {
        Abort("GetProcessMemoryInfo failed for the broker: error " + std::to_string(GetLastError()));
    }
    return memory;
}

void Soak::StartBrokerAndDevice()
{
    const std::string portName = ComPath(m_settings.line);
    const std::string deviceName = FarEndComPath(m_settings.line);
    const char* const mode = m_settings.push ? "push" : "default";
    // One log per line: soaks on different lines may run at once.
    m_logPath = ExeDir() + "broker_soak.com" + std::to_string(m_settings.line) + ".broker.log";
    DeleteFileA(m_logPath.c_str());
    BrokerStartOptions options;
    options.mode = m_settings.push ? BrokerMode::Push : BrokerMode::Ticked;
    // The block in which the broker says whether its line is up, and how
    // often it was lost and came back.
    options.status = m_settings.pulls != 0;
    try {
        m_broker.reset(new StartedBroker(ExeDir() + "port_broker.exe", portName, SOAK_BAUD, m_logPath, SOAK_START_TIMEOUT_MS,
                                         options));
    } catch (const ClientError& error) {
        Abort(std::string("the broker did not start: ") + error.what());
    }
    std::string firstLines;
    uint64_t readable = 0;
    if (!ReadFileFrom(m_logPath, readable, firstLines)) {
        Abort("cannot read the broker's log " + m_logPath + ": error " + std::to_string(GetLastError()));
    }
    if (m_broker->Info().push != m_settings.push) {
        Abort(std::string("the broker started in the ") + mode + " mode says it " +
              (m_broker->Info().push ? "pushes" : "does not push"));
    }
    m_block = SharedBlock::Open(m_broker->Info().portNumber);
    m_area = m_block.Area();
    if (m_area == nullptr) {
        Abort(m_block.Describe());
    }
    m_ringBase = *static_cast<const volatile int32_t*>(&m_area->WritePos);
    m_log.reset(new BrokerLogTally(m_ringBase));
    m_memory.reset(new MemoryWatch(BrokerMemory()));
    if (!m_device.Open(deviceName, SOAK_BAUD)) {
        Abort("cannot open the device end " + deviceName + ": error " + std::to_string(GetLastError()));
    }
}

// waitFor: the line to wait for before going on, or null.
void Soak::StartClient(ClientRole role, int id, int tag, const char* waitFor)
{
    ClientArgs args;
    args.role = role;
    args.id = id;
    args.tag = tag;
    args.anchorTag = ANCHOR_TAG;
    args.brokerThread = m_broker->Info().threadId;
    args.ringBase = m_ringBase;
    args.controller = GetCurrentProcessId();
    args.sendGapUs = m_settings.sendGapUs;
    args.push = m_settings.push;
    args.linePulled = m_settings.pulls != 0;
    const std::string failure =
        waitFor != nullptr ? "the " + RoleName(role) + " client did not register" : "a churn client did not start";
    std::string error;
    if (!m_clients.Start(args, error)) {
        Fail(error);
        Abort(failure);
    }
    if (waitFor != nullptr &&
        !m_clients.WaitForLine(m_clients.Count() - 1, waitFor, SOAK_START_TIMEOUT_MS, [this] { PumpLog(); })) {
        Abort(failure);
    }
}

void Soak::StartClients()
{
    // Clients send from the moment they register, and a line that nobody
    // reads would hold the broker up in its write.
    m_device.StartReading();
    // The two that stay registered come first, so they see the stream from its first byte.
    StartClient(ClientRole::Anchor, 1, ANCHOR_TAG, LINE_REGISTERED);
    StartClient(ClientRole::Watcher, 2, WATCHER_TAG, LINE_REGISTERED);
    for (int i = 0; i < m_settings.churn; ++i) {
        StartClient(ClientRole::Churn, 3 + i, FIRST_CHURN_TAG + i, nullptr);
    }
}

void Soak::CheckEveryone()
{
    PumpLog();
    m_clients.Collect();
    if (m_broker->Wait(0)) {
        Abort("the broker ended during the run, exit code " +
              std::to_string(static_cast<int32_t>(m_broker->ExitCode())));
    }
    const std::string failed = m_clients.FirstFailed();
    if (!failed.empty()) {
        Abort(failed + " failed during the run");
    }
    if (m_device.WriteError() != 0) {
        Abort("the device could not write: error " + std::to_string(m_device.WriteError()));
    }
    if (m_device.ReadError() != 0) {
        Abort("the device could not read: error " + std::to_string(m_device.ReadError()));
    }
}

void Soak::WaitUntil(const std::string& what, const std::function<bool()>& done, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    for (;;) {
        CheckEveryone();
        if (done()) {
            return;
        }
        if (GetTickCount() - start >= timeoutMs) {
            Abort("gave up after " + std::to_string(timeoutMs) + " ms waiting for " + what);
        }
        Sleep(10);
    }
}

BrokerLine Soak::Line()
{
    BrokerLine line;
    try {
        if (!ReadBrokerLine(m_broker->Info(), line)) {
            Abort("the broker publishes no status block");
        }
    } catch (const ClientError& error) {
        Abort(std::string("cannot read the broker's status block: ") + error.what());
    }
    return line;
}

// Runs the stream for the set time, pulling the line as often as asked,
// watching that nobody has died, sampling the broker's memory and telling
// progress on long runs.
void Soak::WatchWhileStreaming()
{
    const DWORD start = GetTickCount();
    const DWORD total = static_cast<DWORD>(m_settings.seconds) * 1000;
    // Long enough for every client to have registered, sent and read, and
    // for the broker's heap and wine's own buffers to have settled; and not
    // before the ring has been filled once, since every page of the shared
    // block that the broker touches the first time adds to its working set.
    const DWORD warmUp = total / 5 < 5000 ? total / 5 : 5000;
    DWORD lastSample = 0;
    DWORD lastProgress = start;
    int pulled = 0;
    for (;;) {
        const DWORD elapsed = GetTickCount() - start;
        // The pulls fall evenly through the run, none at its ends.
        const uint64_t pulls = static_cast<uint64_t>(m_settings.pulls);
        if (static_cast<uint64_t>(pulled) < pulls &&
            elapsed >= total * static_cast<uint64_t>(pulled + 1) / (pulls + 1)) {
            PullTheLine(++pulled);
            continue;
        }
        if (elapsed >= total) {
            return;
        }
        Sleep(100);
        CheckEveryone();
        if (elapsed - lastSample >= 1000) {
            ProcessMemory now;
            if (SampleMemory(m_broker->Process(), now)) {
                const bool warm = elapsed >= warmUp && m_device.Sent() >= static_cast<uint64_t>(WIRE_RING_SIZE);
                m_memory->Sample(now, warm, m_log->Requests());
            }
            lastSample = elapsed;
        }
        if (m_settings.seconds >= 60 && GetTickCount() - lastProgress >= 10000) {
            lastProgress = GetTickCount();
            std::printf("%4lu s: device sent %llu bytes, got %llu; broker handled %llu sends, %llu ticks\n",
                        static_cast<unsigned long>(elapsed / 1000),
                        static_cast<unsigned long long>(m_device.Sent()),
                        static_cast<unsigned long long>(m_device.Got()),
                        static_cast<unsigned long long>(m_log->sends),
                        static_cast<unsigned long long>(m_log->ticks));
            std::fflush(stdout);
        }
    }
}

// Everyone stops sending and the churn clients end. Then, with no request
// on its way to the broker but the default mode's ticks, the device sends
// a last stretch, which the ones registered throughout must read to the
// end: in push mode only the broker's own wake-up on its port brings it.
// Last, the clients unregister, and the last unregistration ends the broker.
void Soak::StopInOrder()
{
    SetEvent(m_stop.Get());
    const std::string churning =
        m_clients.WaitForEnd([](ClientRole role) { return role == ClientRole::Churn; }, SOAK_END_TIMEOUT_MS);
    if (!churning.empty()) {
        Abort(churning + " did not finish");
    }
    if (m_device.WriteTail(TAIL_BYTES) == 0) {
        Abort("the device could not send the last stretch: error " + std::to_string(m_device.WriteError()));
    }
    SetEvent(m_tail.Get());
    for (size_t i = 0; i < m_clients.Count(); ++i) {
        if (m_clients.Args(i).role != ClientRole::Churn &&
            !m_clients.WaitForLine(i, LINE_DRAINED, SOAK_END_TIMEOUT_MS, [this] { PumpLog(); })) {
            Abort(ClientName(m_clients.Args(i)) + " did not finish");
        }
    }
    if (!m_device.StopReading(SOAK_END_TIMEOUT_MS)) {
        Abort("the device did not stop reading");
    }
    PumpLog();
    m_memory->End(BrokerMemory());
    if (m_settings.pulls != 0) {
        const BrokerLine line = Line();
        m_outages.timesLost = line.timesLost;
        m_outages.timesBack = line.timesBack;
    }

    SetEvent(m_finish.Get());
    const std::string ending = m_clients.WaitForEnd([](ClientRole) { return true; }, SOAK_END_TIMEOUT_MS);
    if (!ending.empty()) {
        Abort(ending + " did not end");
    }
    if (!m_broker->Wait(SOAK_END_TIMEOUT_MS)) {
        Abort("the broker did not end after its last client unregistered");
    }
    PumpLog();
    m_clients.Collect();
}

int Soak::Run()
{
    const uint32_t self = GetCurrentProcessId();
    m_stop.Reset(CreateEventA(NULL, TRUE, FALSE, EventName("stop", self).c_str()));
    m_finish.Reset(CreateEventA(NULL, TRUE, FALSE, EventName("finish", self).c_str()));
    m_tail.Reset(CreateEventA(NULL, TRUE, FALSE, EventName("tail", self).c_str()));
    m_gateMapping = OpenReaderGate(self, true);
    m_gate = static_cast<ReaderGate*>(m_gateMapping.View());
    if (!m_stop || !m_finish || !m_tail || m_gate == nullptr) {
        Abort("cannot make the soak's events");
    }

    StartBrokerAndDevice();
    StartClients();
    std::printf("soak: broker on %s (thread %lu) in the %s mode, device on %s, %d churn clients, %d s, "
                "the line pulled %d times\n",
                ComPath(m_settings.line).c_str(), static_cast<unsigned long>(m_broker->Info().threadId),
                m_settings.push ? "push" : "default", FarEndComPath(m_settings.line).c_str(), m_settings.churn,
                m_settings.seconds, m_settings.pulls);
    std::fflush(stdout);
    const double streamStart = Seconds();
    m_device.StartWriting(m_gate, m_area, m_ringBase);
    WatchWhileStreaming();
    if (!m_device.StopWriting(SOAK_END_TIMEOUT_MS)) {
        Abort("the device's last write did not end: the broker stopped reading its port");
    }
    const double seconds = Seconds() - streamStart;
    StopInOrder();

    const auto fail = [this](const std::string& text) { Fail(text); };
    if (m_broker->ExitCode() != 0 || m_log->Rest() != "Exit!") {
        Fail("the broker ended with exit code " + std::to_string(static_cast<int32_t>(m_broker->ExitCode())) +
             " and last words \"" + m_log->Rest() + "\"");
    }
    LineOutages line = m_device.OutagesSoFar();
    line.timesLost = m_outages.timesLost;
    line.timesBack = m_outages.timesBack;
    line.goneSeconds = m_outages.goneSeconds;
    const DeviceOutcome device = {m_device.Sent(), m_device.HeldSeconds(), &m_device.Frames(), line};
    ReportRun(m_settings, seconds, m_clients.Outcomes(), device, *m_log, fail);
    m_memory->Report(m_log->Requests(), m_settings.memorySlackKb, fail);
    std::printf(m_failures == 0 ? "SOAK PASSED\n" : "SOAK FAILED\n");
    return m_failures == 0 ? 0 : 1;
}

int RunSoak(const SoakSettings& settings)
{
    Soak soak(settings);
    return soak.Run();
}
