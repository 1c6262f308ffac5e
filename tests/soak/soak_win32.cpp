// A bounded soak of the broker under load, under wine, on the virtual line
// COM15 (device end COM115) or another one of the wine prefix's lines.
//
// The controller starts the real broker, plays the device at the far end of
// the line (a thread that streams the checkable pattern of soak_stream.h as
// fast as the line takes it, held back only while a registered client is half
// a ring behind, and one that takes and checks every frame the clients send),
// and starts client processes (this exe with --client) that register, query,
// send and tick, two of them registered throughout. With --push the broker is
// started in push mode and nobody ticks it: it must deliver every byte of the
// stream unasked. At the end it checks that
// no byte was lost, altered, repeated or mixed either way, that the broker's
// memory did not grow after warm-up, and prints the figures.
//
//   broker_soak [--push] [--line N] [--seconds N] [--churn N] [--send-gap-us N]
//               [--memory-slack-kb N]
//
// --line N: the broker's port is COMN, the device's COM(100+N) (1 to 20).
//
// Exit code 0 when every check held, 1 otherwise.
#include "soak_win32.h"

#include "broker_client.h"
#include "child_process_win32.h"
#include "owned_handle_win32.h"
#include "ring_reader.h"
#include "shared_block_win32.h"
#include "shared_port_area.h"
#include "soak_stream.h"

#include <windows.h>

#include <psapi.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

const int32_t BAUD = 115200;
const int ANCHOR_TAG = 1;
const int WATCHER_TAG = 2;
const int FIRST_CHURN_TAG = 10;
const DWORD START_TIMEOUT_MS = 30000;
const DWORD END_TIMEOUT_MS = 120000;
const size_t DEVICE_CHUNK = 4096;
// The most bytes the device lets be on their way to the broker (in the line
// and in the port's input queue) at once. The relay between the two ptys
// writes with blocking calls in one thread: were the port's input queue full
// while the broker waits to write a send request, each would wait for the
// other for ever. Less than the 4095 bytes that queue takes, so the relay
// always gets rid of what it read.
const int32_t LINE_WINDOW = 3072;
const DWORD DEVICE_QUIET_MS = 1000;
// The last stretch the device sends once nobody sends any more.
const size_t TAIL_BYTES = 1000;

// The wine prefix maps COMn to the port end of virtual line n and COM(100+n)
// to its far end, for the lines 1 to 20.
const int DEVICE_END_OFFSET = 100;
const int LAST_LINE = 20;

std::string ComPath(int number)
{
    return "\\\\.\\COM" + std::to_string(number);
}

struct Settings {
    bool push = false;
    int line = 15;
    int seconds = 25;
    int churn = 2;
    uint32_t sendGapUs = 0;
    uint64_t memorySlackKb = 1024;
};

bool ParseSettings(int argc, char** argv, Settings& settings)
{
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--push") {
            settings.push = true;
            continue;
        }
        if (i + 1 >= argc) {
            return false;
        }
        const long value = std::strtol(argv[++i], nullptr, 10);
        if (value < 0) {
            return false;
        }
        if (option == "--seconds" && value >= 1) {
            settings.seconds = static_cast<int>(value);
        } else if (option == "--line" && value >= 1 && value <= LAST_LINE) {
            settings.line = static_cast<int>(value);
        } else if (option == "--churn" && value <= 200) {
            settings.churn = static_cast<int>(value);
        } else if (option == "--send-gap-us") {
            settings.sendGapUs = static_cast<uint32_t>(value);
        } else if (option == "--memory-slack-kb") {
            settings.memorySlackKb = static_cast<uint64_t>(value);
        } else {
            return false;
        }
    }
    return true;
}

double Seconds(LARGE_INTEGER from, LARGE_INTEGER to)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

LARGE_INTEGER Now()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now;
}

// The broker's log, taken line by line as it comes: what it was asked, what
// it read, and anything it had to complain about.
class BrokerLog {
public:
    explicit BrokerLog(int32_t ringBase) : m_writePos(ringBase) {}

    void Feed(const std::string& text)
    {
        m_partial += text;
        size_t start = 0;
        for (;;) {
            const size_t end = m_partial.find('\n', start);
            if (end == std::string::npos) {
                break;
            }
            std::string line = m_partial.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            Line(line);
            start = end + 1;
        }
        m_partial.erase(0, start);
    }

    uint64_t Requests() const { return ticks + sends + queries + registers + unregisters + capabilityQueries; }

    // What came after the last line end ("Exit!" has none).
    const std::string& Rest() const { return m_partial; }

    uint64_t ticks = 0, sends = 0, queries = 0, registers = 0, unregisters = 0, capabilityQueries = 0;
    uint64_t reads = 0, readBytes = 0, postErrors = 0, noClient = 0;
    std::vector<std::string> faults;  // lines that tell of a fault, the first few

private:
    void Fault(const std::string& text)
    {
        if (faults.size() < 8) {
            faults.push_back(text);
        }
    }

    static bool Starts(const std::string& line, const char* prefix)
    {
        return line.compare(0, std::strlen(prefix), prefix) == 0;
    }

    void Line(std::string line)
    {
        // That line has no line end of its own, so it runs into the next one.
        const char* postError = "PostThreadMessage Error=";
        while (Starts(line, postError)) {
            ++postErrors;
            size_t i = std::strlen(postError);
            while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
                ++i;
            }
            line.erase(0, i);
        }
        if (line == "_") {
            ++ticks;
        } else if (Starts(line, "Send: ")) {
            ++sends;
        } else if (Starts(line, "QUERY: ")) {
            ++queries;
        } else if (Starts(line, "Register: ")) {
            ++registers;
        } else if (Starts(line, "UnRegister: ")) {
            ++unregisters;
        } else if (Starts(line, "Message=1130, ") || Starts(line, "Capabilities: ")) {
            // The library asks a broker what it can do when it attaches; one
            // in the default mode logs the question as a message it does not know.
            ++capabilityQueries;
        } else if (line == "NO CLIENT!") {
            ++noClient;
        } else if (Starts(line, "Read: ")) {
            long count = 0;
            long at = 0;
            if (std::sscanf(line.c_str(), "Read: %ld Bytes(at %ld)", &count, &at) != 2 || count <= 0) {
                Fault("unreadable: " + line);
                return;
            }
            ++reads;
            readBytes += static_cast<uint64_t>(count);
            const int32_t expected = static_cast<int32_t>((int64_t{m_writePos} + count) % WIRE_RING_SIZE);
            if (at != expected) {
                Fault(line + " (WritePos should be " + std::to_string(expected) + ")");
            }
            m_writePos = static_cast<int32_t>(at);
        } else if (!line.empty() && !Starts(line, "hCom->Open success") && !Starts(line, "Open ComPort=")) {
            Fault(line);
        }
    }

    std::string m_partial;
    int32_t m_writePos;
};

struct Memory {
    uint64_t workingSet = 0;
    uint64_t pagefile = 0;
};

bool SampleMemory(HANDLE process, Memory& memory)
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(process, &counters, sizeof counters)) {
        return false;
    }
    memory.workingSet = counters.WorkingSetSize;
    memory.pagefile = counters.PagefileUsage;
    return true;
}

std::string Kb(uint64_t bytes)
{
    return std::to_string(bytes / 1024) + " KiB";
}

// The device at the far end of the line: one thread streams the pattern, one
// takes and checks what the clients send. The handle is shared: reads never
// block (only what waits is asked for), so neither thread holds up the other.
class Device {
public:
    bool Open(const std::string& name)
    {
        m_handle.Reset(CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL));
        if (!m_handle) {
            return false;
        }
        // Frames hold every byte value: none may be taken for flow control
        // or changed on the way.
        DCB dcb = {};
        dcb.DCBlength = sizeof dcb;
        if (!GetCommState(m_handle.Get(), &dcb)) {
            return false;
        }
        dcb.BaudRate = static_cast<DWORD>(BAUD);
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        dcb.fBinary = TRUE;
        dcb.fParity = FALSE;
        dcb.fOutxCtsFlow = FALSE;
        dcb.fOutxDsrFlow = FALSE;
        dcb.fDtrControl = DTR_CONTROL_ENABLE;
        dcb.fRtsControl = RTS_CONTROL_ENABLE;
        dcb.fDsrSensitivity = FALSE;
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        dcb.fErrorChar = FALSE;
        dcb.fNull = FALSE;
        dcb.fAbortOnError = FALSE;
        return SetCommState(m_handle.Get(), &dcb) != FALSE;
    }

    void StartReading() { m_reader = std::thread(&Device::Read, this); }
    // ringBase: WritePos before the first byte; the device tells from
    // WritePos how much of what it sent the broker has taken.
    void StartWriting(const ReaderGate* gate, const SharedPortArea* area, int32_t ringBase)
    {
        m_gate = gate;
        m_area = area;
        m_ringBase = ringBase;
        m_writer = std::thread(&Device::Write, this);
    }

    // Stops streaming; false if the last write did not end within the time-out.
    bool StopWriting(DWORD timeoutMs) { return Stop(m_stopWriting, m_writerDone, m_writer, timeoutMs); }

    // Stops taking bytes once the line has been quiet for a while.
    bool StopReading(DWORD timeoutMs) { return Stop(m_stopReading, m_readerDone, m_reader, timeoutMs); }

    // After StopWriting, with nobody sending or ticking any more: the stream's
    // next bytes, as many as fit the window (at most maxBytes), in one write.
    // They reach the clients only if the broker reads its port unasked.
    // Returns how many were written; 0 when the write failed (WriteError).
    size_t WriteTail(size_t maxBytes)
    {
        const uint64_t sent = m_sent;
        const size_t room = RoomOnTheLine(sent);
        const size_t size = room < maxBytes ? room : maxBytes;
        std::vector<uint8_t> tail(size);
        FillPattern(sent, tail.data(), size);
        DWORD written = 0;
        if (size == 0 || !WriteFile(m_handle.Get(), tail.data(), static_cast<DWORD>(size), &written, NULL)) {
            m_writeError = size == 0 ? ERROR_NOT_READY : GetLastError();
            return 0;
        }
        m_sent = sent + written;
        return written;
    }

    uint64_t Sent() const { return m_sent; }
    // How long the device waited for a slow reader in all.
    double HeldSeconds() const { return m_heldSeconds; }
    uint64_t Got() const { return m_got; }
    DWORD WriteError() const { return m_writeError; }
    DWORD ReadError() const { return m_readError; }
    const FrameChecker& Frames() const { return m_frames; }  // after StopReading

private:
    // A thread stuck in a system call cannot be joined; the caller gives up on
    // it instead of waiting for ever.
    static bool Stop(std::atomic<bool>& stop, const std::atomic<bool>& done, std::thread& thread, DWORD timeoutMs)
    {
        stop = true;
        const DWORD start = GetTickCount();
        while (!done) {
            if (GetTickCount() - start >= timeoutMs) {
                return false;
            }
            Sleep(10);
        }
        thread.join();
        return true;
    }

    void Write()
    {
        std::vector<uint8_t> chunk(DEVICE_CHUNK);
        uint64_t sent = 0;
        int spins = 0;
        while (!m_stopWriting) {
            const size_t room = RoomOnTheLine(sent);
            if (room < chunk.size() / 8) {
                // The broker reads after every message; yield rather than
                // sleep so the line is topped up soon after.
                if (++spins < 100) {
                    SwitchToThread();
                } else {
                    Sleep(1);
                    spins = 0;
                }
                continue;
            }
            spins = 0;
            const size_t size = room < chunk.size() ? room : chunk.size();
            HoldBackForSlowestReader(sent + size);
            FillPattern(sent, chunk.data(), size);
            size_t done = 0;
            while (done < size) {
                DWORD written = 0;
                if (!WriteFile(m_handle.Get(), chunk.data() + done, static_cast<DWORD>(size - done), &written, NULL)) {
                    m_writeError = GetLastError();
                    m_writerDone = true;
                    return;
                }
                done += written;
                sent += written;
                m_sent = sent;
            }
        }
        m_writerDone = true;
    }

    // What may still be sent without more than LINE_WINDOW bytes on their way.
    size_t RoomOnTheLine(uint64_t sent) const
    {
        const int32_t writePos = *static_cast<const volatile int32_t*>(&m_area->WritePos);
        const int32_t whenAllTaken =
            static_cast<int32_t>((static_cast<uint64_t>(m_ringBase) + sent) % static_cast<uint64_t>(WIRE_RING_SIZE));
        const int32_t onTheWay = WireRingDistance(writePos, whenAllTaken);
        return onTheWay >= LINE_WINDOW ? 0 : static_cast<size_t>(LINE_WINDOW - onTheWay);
    }

    void HoldBackForSlowestReader(uint64_t end)
    {
        LARGE_INTEGER since = Now();
        bool held = false;
        while (!m_stopWriting) {
            bool behind = false;
            for (int id = 0; id < 256 && !behind; ++id) {
                if (InterlockedCompareExchange(const_cast<volatile LONG*>(&m_gate->active[id]), 0, 0) != 0) {
                    const LONG64 consumed =
                        InterlockedCompareExchange64(const_cast<volatile LONG64*>(&m_gate->consumed[id]), 0, 0);
                    behind = static_cast<uint64_t>(consumed) + static_cast<uint64_t>(WIRE_RING_SIZE / 2) < end;
                }
            }
            if (!behind) {
                break;
            }
            held = true;
            Sleep(1);
        }
        if (held) {
            m_heldSeconds = m_heldSeconds + Seconds(since, Now());
        }
    }

    void Read()
    {
        std::vector<uint8_t> buffer;
        DWORD lastByte = GetTickCount();
        for (;;) {
            COMSTAT status = {};
            DWORD errors = 0;
            if (!ClearCommError(m_handle.Get(), &errors, &status)) {
                m_readError = GetLastError();
                break;
            }
            if (status.cbInQue == 0) {
                if (m_stopReading && GetTickCount() - lastByte >= DEVICE_QUIET_MS) {
                    break;
                }
                Sleep(1);
                continue;
            }
            buffer.resize(status.cbInQue);
            DWORD got = 0;
            if (!ReadFile(m_handle.Get(), buffer.data(), status.cbInQue, &got, NULL)) {
                m_readError = GetLastError();
                break;
            }
            m_frames.Feed(buffer.data(), got);
            m_got += got;
            lastByte = GetTickCount();
        }
        m_readerDone = true;
    }

    OwnedHandle m_handle;
    std::thread m_writer;
    std::thread m_reader;
    std::atomic<bool> m_stopWriting{false};
    std::atomic<bool> m_stopReading{false};
    std::atomic<bool> m_writerDone{false};
    std::atomic<bool> m_readerDone{false};
    std::atomic<uint64_t> m_sent{0};
    std::atomic<uint64_t> m_got{0};
    std::atomic<DWORD> m_writeError{0};
    std::atomic<DWORD> m_readError{0};
    std::atomic<double> m_heldSeconds{0};
    const ReaderGate* m_gate = nullptr;
    const SharedPortArea* m_area = nullptr;
    int32_t m_ringBase = 0;
    FrameChecker m_frames;
};

// The broker as its clients start it (StartBroker), its log going to a file
// that is read as it grows: a file takes the log line by line at once, where a
// pipe would hold the broker up whenever its reader fell behind.
class BrokerProcess {
public:
    ~BrokerProcess() { Kill(); }

    // Starts it and waits until it answers; throws ClientError as StartBroker does.
    BrokerInfo Start(const std::string& portName, BrokerMode mode, const std::string& logPath)
    {
        DeleteFileA(logPath.c_str());
        const BrokerInfo info =
            StartBroker(ExeDir() + "port_broker.exe", portName, BAUD, logPath, START_TIMEOUT_MS, mode);
        m_process.Reset(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | PROCESS_TERMINATE | SYNCHRONIZE,
                                    FALSE, info.processId));
        m_log.Reset(CreateFileA(logPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL));
        if (!m_process || !m_log) {
            throw ClientError(ClientErrorKind::System,
                              "cannot open the broker's process or log (error " + std::to_string(GetLastError()) + ")");
        }
        return info;
    }

    // What the broker has logged since the last call.
    std::string ReadLog()
    {
        std::string text;
        char buffer[65536];
        DWORD got = 0;
        while (m_log && ReadFile(m_log.Get(), buffer, sizeof buffer, &got, NULL) && got > 0) {
            text.append(buffer, got);
        }
        return text;
    }

    HANDLE Process() const { return m_process.Get(); }
    bool Wait(DWORD timeoutMs) const
    {
        return !m_process || WaitForSingleObject(m_process.Get(), timeoutMs) == WAIT_OBJECT_0;
    }
    DWORD ExitCode() const
    {
        DWORD code = 0;
        GetExitCodeProcess(m_process.Get(), &code);
        return code;
    }
    void Kill()
    {
        if (m_process && !Wait(0)) {
            TerminateProcess(m_process.Get(), 99);
            Wait(5000);
        }
    }

private:
    OwnedHandle m_process;
    OwnedHandle m_log;
};

struct Client {
    ClientArgs args;
    std::unique_ptr<ChildProcess> process;
    std::string output;
};

// A client's figures, from its result line.
struct ClientResult {
    bool found = false;
    unsigned long long frames = 0, sent = 0, received = 0, bursts = 0, cycles = 0, queries = 0;
    unsigned long long registrations = 0, refusals = 0, first = 0;
    long long lost = 0;
    long maxLag = 0;
};

ClientResult ParseResult(const std::string& output)
{
    ClientResult result;
    const size_t at = output.find(LINE_RESULT);
    if (at == std::string::npos) {
        return result;
    }
    const std::string line = output.substr(at, output.find('\n', at) - at);
    const char* format = "SOAK RESULT id=%*d role=%*s frames=%llu sent=%llu received=%llu bursts=%llu "
                         "lost=%lld maxlag=%ld cycles=%llu queries=%llu registrations=%llu refusals=%llu "
                         "first=%llu";
    result.found = std::sscanf(line.c_str(), format, &result.frames, &result.sent, &result.received,
                               &result.bursts, &result.lost, &result.maxLag, &result.cycles, &result.queries,
                               &result.registrations, &result.refusals, &result.first) == 11;
    return result;
}

class Soak {
public:
    explicit Soak(const Settings& settings) : m_settings(settings) {}

    int Run();

private:
    void Fail(const std::string& text)
    {
        std::printf("FAIL: %s\n", text.c_str());
        std::fflush(stdout);
        ++m_failures;
    }
    // Ends the run at once: kills what it started (each by its own handle)
    // and leaves the device threads to the process's end.
    [[noreturn]] void Abort(const std::string& text);
    void PumpLog();
    void CollectOutput();
    bool StartClient(ClientRole role, int id, int tag);
    bool WaitForLine(Client& client, const char* line, DWORD timeoutMs);
    void WatchWhileStreaming();
    void Report(double seconds);

    Settings m_settings;
    int m_failures = 0;
    BrokerProcess m_broker;
    BrokerInfo m_info;
    int32_t m_ringBase = 0;
    std::unique_ptr<BrokerLog> m_log;
    Device m_device;
    std::vector<Client> m_clients;
    NamedMapping m_gateMapping;
    ReaderGate* m_gate = nullptr;
    SharedBlock m_block;  // the broker's block, held for the whole run
    const SharedPortArea* m_area = nullptr;
    OwnedHandle m_stop;
    OwnedHandle m_finish;
    OwnedHandle m_tail;
    Memory m_warm, m_end, m_peak;
    uint64_t m_requestsAtWarm = 0;
    bool m_haveWarm = false;
};

void Soak::Abort(const std::string& text)
{
    Fail(text);
    CollectOutput();
    for (Client& client : m_clients) {
        client.process->Kill();
        std::printf("--- client %d (%s) said:\n%s", client.args.id, RoleName(client.args.role).c_str(),
                    client.output.c_str());
    }
    m_broker.Kill();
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
    const std::string text = m_broker.ReadLog();
    if (m_log) {
        m_log->Feed(text);
    }
}

void Soak::CollectOutput()
{
    for (Client& client : m_clients) {
        client.output += client.process->ReadAvailable();
    }
}

bool Soak::StartClient(ClientRole role, int id, int tag)
{
    Client client;
    client.args.role = role;
    client.args.id = id;
    client.args.tag = tag;
    client.args.anchorTag = ANCHOR_TAG;
    client.args.brokerThread = m_info.threadId;
    client.args.ringBase = m_ringBase;
    client.args.controller = GetCurrentProcessId();
    client.args.sendGapUs = m_settings.sendGapUs;
    client.args.push = m_settings.push;
    client.process.reset(new ChildProcess());
    if (!client.process->Start(ExeDir() + "broker_soak.exe " + ClientCommandLine(client.args))) {
        Fail(client.process->Error());
        return false;
    }
    m_clients.push_back(std::move(client));
    return true;
}

bool Soak::WaitForLine(Client& client, const char* line, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    for (;;) {
        PumpLog();
        client.output += client.process->ReadAvailable();
        if (client.output.find(line) != std::string::npos) {
            return true;
        }
        if (client.output.find(LINE_ERROR) != std::string::npos || client.process->Wait(0) ||
            GetTickCount() - start >= timeoutMs) {
            return false;
        }
        Sleep(10);
    }
}

// Runs the stream for the set time, watching that nobody has died, sampling
// the broker's memory and telling progress on long runs.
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
    for (;;) {
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= total) {
            return;
        }
        Sleep(100);
        PumpLog();
        CollectOutput();
        if (m_broker.Wait(0)) {
            Abort("the broker ended during the run, exit code " +
                  std::to_string(static_cast<int32_t>(m_broker.ExitCode())));
        }
        for (Client& client : m_clients) {
            if (client.output.find(LINE_ERROR) != std::string::npos || client.process->Wait(0)) {
                Abort("client " + std::to_string(client.args.id) + " (" + RoleName(client.args.role) +
                      ") failed during the run");
            }
        }
        if (m_device.WriteError() != 0) {
            Abort("the device could not write: error " + std::to_string(m_device.WriteError()));
        }
        if (m_device.ReadError() != 0) {
            Abort("the device could not read: error " + std::to_string(m_device.ReadError()));
        }
        if (elapsed - lastSample >= 1000) {
            Memory now;
            if (SampleMemory(m_broker.Process(), now)) {
                if (!m_haveWarm && elapsed >= warmUp && m_device.Sent() >= static_cast<uint64_t>(WIRE_RING_SIZE)) {
                    m_warm = now;
                    m_haveWarm = true;
                    m_requestsAtWarm = m_log->Requests();
                }
                if (now.workingSet > m_peak.workingSet) {
                    m_peak.workingSet = now.workingSet;
                }
                if (now.pagefile > m_peak.pagefile) {
                    m_peak.pagefile = now.pagefile;
                }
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

    const std::string portName = ComPath(m_settings.line);
    const std::string deviceName = ComPath(DEVICE_END_OFFSET + m_settings.line);
    const char* const mode = m_settings.push ? "push" : "default";
    try {
        // One log per line: soaks on different lines may run at once.
        m_info = m_broker.Start(portName, m_settings.push ? BrokerMode::Push : BrokerMode::Ticked,
                                ExeDir() + "broker_soak.com" + std::to_string(m_settings.line) + ".broker.log");
    } catch (const ClientError& error) {
        Abort(std::string("the broker did not start: ") + error.what());
    }
    if (m_info.push != m_settings.push) {
        Abort(std::string("the broker started in the ") + mode + " mode says it " +
              (m_info.push ? "pushes" : "does not push"));
    }
    m_block = SharedBlock::Open(m_info.portNumber);
    m_area = m_block.Area();
    if (m_area == nullptr) {
        Abort(m_block.Describe());
    }
    m_ringBase = *static_cast<const volatile int32_t*>(&m_area->WritePos);
    m_log.reset(new BrokerLog(m_ringBase));

    Memory initial;
    if (!SampleMemory(m_broker.Process(), initial)) {
        Abort("GetProcessMemoryInfo failed for the broker: error " + std::to_string(GetLastError()));
    }
    if (!m_device.Open(deviceName)) {
        Abort("cannot open the device end " + deviceName + ": error " + std::to_string(GetLastError()));
    }

    // Clients send from the moment they register, and a line that nobody
    // reads would hold the broker up in its write.
    m_device.StartReading();
    // The two that stay registered come first, so they see the stream from its first byte.
    if (!StartClient(ClientRole::Anchor, 1, ANCHOR_TAG) || !WaitForLine(m_clients.back(), LINE_REGISTERED,
                                                                       START_TIMEOUT_MS)) {
        Abort("the anchor client did not register");
    }
    if (!StartClient(ClientRole::Watcher, 2, WATCHER_TAG) ||
        !WaitForLine(m_clients.back(), LINE_REGISTERED, START_TIMEOUT_MS)) {
        Abort("the watcher client did not register");
    }
    for (int i = 0; i < m_settings.churn; ++i) {
        if (!StartClient(ClientRole::Churn, 3 + i, FIRST_CHURN_TAG + i)) {
            Abort("a churn client did not start");
        }
    }

    std::printf("soak: broker on %s (thread %lu) in the %s mode, device on %s, %d churn clients, %d s\n",
                portName.c_str(), static_cast<unsigned long>(m_info.threadId), mode, deviceName.c_str(),
                m_settings.churn, m_settings.seconds);
    std::fflush(stdout);
    const LARGE_INTEGER streamStart = Now();
    m_device.StartWriting(m_gate, m_area, m_ringBase);
    WatchWhileStreaming();
    if (!m_device.StopWriting(END_TIMEOUT_MS)) {
        Abort("the device's last write did not end: the broker stopped reading its port");
    }
    const double seconds = Seconds(streamStart, Now());

    // Everyone stops sending and the churn clients end. Then, with no request
    // on its way to the broker but the default mode's ticks, the device sends
    // a last stretch, which the ones registered throughout must read to the
    // end: in push mode only the broker's own wake-up on its port brings it.
    SetEvent(m_stop.Get());
    for (Client& client : m_clients) {
        if (client.args.role == ClientRole::Churn && !client.process->Wait(END_TIMEOUT_MS)) {
            Abort("client " + std::to_string(client.args.id) + " (churn) did not finish");
        }
    }
    if (m_device.WriteTail(TAIL_BYTES) == 0) {
        Abort("the device could not send the last stretch: error " + std::to_string(m_device.WriteError()));
    }
    SetEvent(m_tail.Get());
    for (Client& client : m_clients) {
        if (client.args.role != ClientRole::Churn && !WaitForLine(client, LINE_DRAINED, END_TIMEOUT_MS)) {
            Abort("client " + std::to_string(client.args.id) + " (" + RoleName(client.args.role) +
                  ") did not finish");
        }
    }
    if (!m_device.StopReading(END_TIMEOUT_MS)) {
        Abort("the device did not stop reading");
    }
    PumpLog();
    if (!SampleMemory(m_broker.Process(), m_end)) {
        Abort("GetProcessMemoryInfo failed for the broker: error " + std::to_string(GetLastError()));
    }

    // The last unregistration ends the broker, after its reply.
    SetEvent(m_finish.Get());
    for (Client& client : m_clients) {
        if (!client.process->Wait(END_TIMEOUT_MS)) {
            Abort("client " + std::to_string(client.args.id) + " did not end");
        }
    }
    if (!m_broker.Wait(END_TIMEOUT_MS)) {
        Abort("the broker did not end after its last client unregistered");
    }
    PumpLog();
    CollectOutput();
    if (m_broker.ExitCode() != 0 || m_log->Rest() != "Exit!") {
        Fail("the broker ended with exit code " + std::to_string(static_cast<int32_t>(m_broker.ExitCode())) +
             " and last words \"" + m_log->Rest() + "\"");
    }
    if (!m_haveWarm) {
        m_warm = initial;
    }
    Report(seconds);
    std::printf("broker memory: at start %s working set / %s private; after warm-up %s / %s; "
                "peak %s / %s; at end %s / %s\n",
                Kb(initial.workingSet).c_str(), Kb(initial.pagefile).c_str(), Kb(m_warm.workingSet).c_str(),
                Kb(m_warm.pagefile).c_str(), Kb(m_peak.workingSet).c_str(), Kb(m_peak.pagefile).c_str(),
                Kb(m_end.workingSet).c_str(), Kb(m_end.pagefile).c_str());
    std::printf("broker memory growth after warm-up: %lld KiB working set, %lld KiB private, over %llu requests\n",
                (static_cast<long long>(m_end.workingSet) - static_cast<long long>(m_warm.workingSet)) / 1024,
                (static_cast<long long>(m_end.pagefile) - static_cast<long long>(m_warm.pagefile)) / 1024,
                static_cast<unsigned long long>(m_log->Requests() - m_requestsAtWarm));
    const uint64_t slack = m_settings.memorySlackKb * 1024;
    if (m_end.workingSet > m_warm.workingSet + slack || m_end.pagefile > m_warm.pagefile + slack) {
        Fail("the broker's memory grew by more than " + Kb(slack) + " after warm-up");
    }
    std::printf(m_failures == 0 ? "SOAK PASSED\n" : "SOAK FAILED\n");
    return m_failures == 0 ? 0 : 1;
}

void Soak::Report(double seconds)
{
    const uint64_t deviceSent = m_device.Sent();
    const FrameChecker& frames = m_device.Frames();
    uint64_t framesSent = 0, frameBytes = 0, cycles = 0, queries = 0, registrations = 0, refusals = 0;
    uint64_t deviceToClientsLost = 0;
    long maxLag = 0;
    for (Client& client : m_clients) {
        const std::string who = "client " + std::to_string(client.args.id) + " (" + RoleName(client.args.role) + ")";
        const size_t error = client.output.find(LINE_ERROR);
        if (error != std::string::npos) {
            Fail(client.output.substr(error, client.output.find('\n', error) - error));
        }
        if (client.process->ExitCode() != 0) {
            Fail(who + " ended with exit code " + std::to_string(client.process->ExitCode()));
        }
        const ClientResult result = ParseResult(client.output);
        if (!result.found) {
            Fail(who + " gave no result line");
            continue;
        }
        framesSent += result.frames;
        frameBytes += result.sent;
        cycles += result.cycles;
        queries += result.queries;
        registrations += result.registrations;
        refusals += result.refusals;
        if (result.maxLag > maxLag) {
            maxLag = result.maxLag;
        }
        const uint8_t id = static_cast<uint8_t>(client.args.id);
        if (frames.FramesOf(id) != result.frames || frames.BytesOf(id) != result.sent) {
            Fail(who + " sent " + std::to_string(result.frames) + " frames of " + std::to_string(result.sent) +
                 " bytes, the device took " + std::to_string(frames.FramesOf(id)) + " whole ones of " +
                 std::to_string(frames.BytesOf(id)) + " bytes");
        }
        if (result.lost != 0) {
            Fail(who + " was told of " + std::to_string(result.lost) + " lost bytes");
        }
        if (client.args.role != ClientRole::Churn) {
            // Registered before the first byte and until after the last.
            if (result.received != deviceSent || result.first != 0) {
                Fail(who + " received " + std::to_string(result.received) + " bytes from stream offset " +
                     std::to_string(result.first) + "; the device sent " + std::to_string(deviceSent));
            }
            const uint64_t missing = deviceSent > result.received ? deviceSent - result.received : 0;
            if (missing > deviceToClientsLost) {
                deviceToClientsLost = missing;
            }
        }
    }
    if (frames.Failed()) {
        Fail("device: " + frames.Error());
    }
    if (frames.Partial() != 0) {
        Fail("device: " + std::to_string(frames.Partial()) + " bytes of an unfinished frame at the end");
    }
    const uint64_t clientsToDeviceLost = frameBytes > frames.Bytes() ? frameBytes - frames.Bytes() : 0;
    if (m_log->readBytes != deviceSent) {
        Fail("the broker logged reading " + std::to_string(m_log->readBytes) + " bytes; the device sent " +
             std::to_string(deviceSent));
    }
    if (m_log->sends != framesSent) {
        Fail("the broker logged " + std::to_string(m_log->sends) + " send requests; the clients made " +
             std::to_string(framesSent));
    }
    if (m_log->registers != registrations + refusals) {
        Fail("the broker logged " + std::to_string(m_log->registers) + " registration requests; the clients made " +
             std::to_string(registrations + refusals));
    }
    if (m_settings.push && m_log->ticks != 0) {
        Fail("the push broker was ticked " + std::to_string(m_log->ticks) + " times; nobody needs to tick it");
    }
    for (const std::string& fault : m_log->faults) {
        Fail("broker log: " + fault);
    }
    const uint64_t requests = m_log->Requests();
    std::printf("duration %.1f s streaming; %zu client processes (%d churn), %llu churn registrations\n", seconds,
                m_clients.size(), m_settings.churn, static_cast<unsigned long long>(cycles));
    std::printf("requests handled by the broker: %llu (%.0f/s): %llu sends, %llu ticks, %llu queries, "
                "%llu registrations, %llu unregistrations\n",
                static_cast<unsigned long long>(requests), static_cast<double>(requests) / seconds,
                static_cast<unsigned long long>(m_log->sends), static_cast<unsigned long long>(m_log->ticks),
                static_cast<unsigned long long>(m_log->queries), static_cast<unsigned long long>(m_log->registers),
                static_cast<unsigned long long>(m_log->unregisters));
    std::printf("device -> clients: %llu bytes (%.2f MB/s) in %llu broker reads, each byte checked by 2 "
                "clients registered throughout and by the churn clients registered at the time\n",
                static_cast<unsigned long long>(deviceSent), static_cast<double>(deviceSent) / seconds / 1e6,
                static_cast<unsigned long long>(m_log->reads));
    std::printf("clients -> device: %llu frames, %llu bytes (%.2f MB/s, %.0f sends/s)\n",
                static_cast<unsigned long long>(framesSent), static_cast<unsigned long long>(frameBytes),
                static_cast<double>(frameBytes) / seconds / 1e6, static_cast<double>(framesSent) / seconds);
    std::printf("checks of tags: %llu queries and %llu refused registrations by churn clients\n",
                static_cast<unsigned long long>(queries), static_cast<unsigned long long>(refusals));
    std::printf("furthest any client fell behind the broker: %ld of %d ring bytes; the device waited "
                "%.1f s in all for the slowest reader\n",
                maxLag, static_cast<int>(WIRE_RING_SIZE), m_device.HeldSeconds());
    std::printf("bytes lost: device -> clients %llu, clients -> device %llu\n",
                static_cast<unsigned long long>(deviceToClientsLost),
                static_cast<unsigned long long>(clientsToDeviceLost));
    if (m_log->postErrors != 0) {
        std::printf("broker post retries: %llu\n", static_cast<unsigned long long>(m_log->postErrors));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--client") == 0) {
        ClientArgs args;
        if (!ParseClientArgs(argc, argv, args)) {
            std::fprintf(stderr, "broker_soak: bad client arguments\n");
            return 2;
        }
        return RunSoakClient(args);
    }
    Settings settings;
    if (!ParseSettings(argc, argv, settings)) {
        std::fprintf(stderr,
                     "usage: broker_soak [--push] [--line N] [--seconds N] [--churn N] [--send-gap-us N] "
                     "[--memory-slack-kb N]\n");
        return 2;
    }
    Soak soak(settings);
    return soak.Run();
}
