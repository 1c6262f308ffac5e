// Whole-system figures under wine: the real broker exe on a virtual serial
// line, the client library in this process, and beside each figure the bare
// platform doing the same job in the same run.
//
//   system_bench PORT_COM DEVICE_COM [BROKER_EXE]
// PORT_COM is the broker's end of the line (\\.\COM17), DEVICE_COM its far end
// (\\.\COM117), where this program plays the device. BROKER_EXE, a file
// beside this one, is port_broker.exe unless named, so that a changed broker
// can be measured beside the committed one. Rows of the results table
// go to standard output, progress to standard error.
//
// The bare baselines open the port end themselves, so they run while no
// broker holds it: before the broker starts and again after it has ended,
// and the two passes are pooled so that a drift of the machine's speed during
// the run falls on both sides.
#include "bench_messages_win32.h"
#include "bench_clock_win32.h"
#include "bench_stats.h"
#include "broker_client.h"
#include "broker_protocol.h"
#include "shared_port_area.h"

#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

const int32_t BAUD = 115200;
const size_t STREAM_BYTES = 8u << 20;  // per throughput run
const int THROUGHPUT_RUNS = 3;         // per side and pass
const size_t SEND_PIECE = SEND_BUFFER_SIZE;  // the bare write loop's piece, as the broker's requests
const size_t DEVICE_PIECE = 4096;      // the device's writes
const int ROUND_TRIP_BLOCKS = 20;
const int ROUND_TRIP_BLOCK = 100;
const int32_t FREE_TAG = 200;          // nobody registers it
const int LATENCY_SAMPLES = 150;
const size_t LATENCY_BYTES = 16;
const int NOTIFY_ROUNDS = 40;
const DWORD WAIT_MS = 20000;

std::string g_portName, g_deviceName, g_brokerExe = "port_broker.exe";

void Progress(const std::string& text)
{
    std::fprintf(stderr, "system_bench: %s\n", text.c_str());
    std::fflush(stderr);
}

std::string ExeDir()
{
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(NULL, path, MAX_PATH);
    std::string dir(path, length);
    return dir.substr(0, dir.find_last_of('\\') + 1);
}

std::string Micro(double seconds) { return Fixed(seconds * 1e6, 1) + " µs"; }
std::string Milli(double seconds) { return Fixed(seconds * 1e3, 3) + " ms"; }

uint8_t StreamByte(size_t offset) { return static_cast<uint8_t>(offset % 251u); }

// One end of the virtual line, opened as a Windows program opens a port.
class LineEnd {
public:
    explicit LineEnd(const std::string& name)
    {
        m_handle = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
        if (m_handle == INVALID_HANDLE_VALUE) {
            throw std::runtime_error("cannot open " + name + " (error " + std::to_string(GetLastError()) + ")");
        }
    }
    ~LineEnd() { CloseHandle(m_handle); }
    LineEnd(const LineEnd&) = delete;
    LineEnd& operator=(const LineEnd&) = delete;

    void Write(const uint8_t* bytes, size_t count)
    {
        size_t done = 0;
        while (done < count) {
            DWORD written = 0;
            if (!WriteFile(m_handle, bytes + done, static_cast<DWORD>(count - done), &written, NULL)) {
                throw std::runtime_error("write failed (error " + std::to_string(GetLastError()) + ")");
            }
            done += written;
        }
    }

    // Reads what waits, never more: a read on a pty blocks until it has all it asked for.
    size_t ReadWaiting(uint8_t* buffer, size_t size)
    {
        COMSTAT status = {};
        DWORD errors = 0;
        if (!ClearCommError(m_handle, &errors, &status) || status.cbInQue == 0) {
            return 0;
        }
        const DWORD wanted = static_cast<DWORD>(status.cbInQue < size ? status.cbInQue : size);
        DWORD got = 0;
        if (!ReadFile(m_handle, buffer, wanted, &got, NULL)) {
            throw std::runtime_error("read failed (error " + std::to_string(GetLastError()) + ")");
        }
        return got;
    }

    // Throws away whatever an earlier run left on the line.
    void Drain()
    {
        uint8_t buffer[4096];
        double last = Seconds();
        while (Seconds() - last < 0.05) {
            if (ReadWaiting(buffer, sizeof buffer) > 0) {
                last = Seconds();
            } else {
                Sleep(1);
            }
        }
    }

private:
    HANDLE m_handle;
};

std::vector<uint8_t> Stream(size_t count)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = StreamByte(i);
    }
    return bytes;
}

void WritePieces(LineEnd& end, const std::vector<uint8_t>& stream, size_t piece)
{
    for (size_t done = 0; done < stream.size(); done += piece) {
        end.Write(stream.data() + done, std::min(piece, stream.size() - done));
    }
}

// Counts bytes at a line end until all have come; busy, as a bare loop would be.
struct Collector {
    std::atomic<size_t> got{0};
    std::atomic<bool> mismatch{false};
    double done = 0;

    void Run(LineEnd& end, size_t total)
    {
        std::vector<uint8_t> buffer(16384);
        size_t count = 0;
        const double giveUp = Seconds() + 60;
        while (count < total && Seconds() < giveUp) {
            const size_t n = end.ReadWaiting(buffer.data(), buffer.size());
            for (size_t i = 0; i < n; ++i) {
                if (buffer[i] != StreamByte(count + i)) {
                    mismatch = true;
                }
            }
            count += n;
            got = count;
        }
        done = Seconds();
    }
};

// The bare baseline peer process and the idle wine process in one.
class Peer {
public:
    Peer()
    {
        std::string line = "\"" + ExeDir() + "bench_peer.exe\" " + std::to_string(GetCurrentThreadId());
        std::vector<char> text(line.begin(), line.end());
        text.push_back('\0');
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        if (!CreateProcessA(NULL, text.data(), NULL, NULL, FALSE, 0, NULL, NULL, &startup, &m_process)) {
            throw std::runtime_error("cannot start bench_peer.exe (error " + std::to_string(GetLastError()) + ")");
        }
        MSG msg;
        const double giveUp = Seconds() + 20;
        while (!PeekMessageA(&msg, NULL, BENCH_HELLO, BENCH_HELLO, PM_REMOVE)) {
            if (Seconds() > giveUp) {
                throw std::runtime_error("bench_peer.exe did not say hello");
            }
            MsgWaitForMultipleObjects(0, NULL, FALSE, 10, QS_POSTMESSAGE);
        }
        m_threadId = static_cast<DWORD>(msg.wParam);
    }
    ~Peer()
    {
        PostThreadMessageA(m_threadId, BENCH_STOP, 0, 0);
        if (WaitForSingleObject(m_process.hProcess, 5000) != WAIT_OBJECT_0) {
            TerminateProcess(m_process.hProcess, 1);
        }
        CloseHandle(m_process.hThread);
        CloseHandle(m_process.hProcess);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    DWORD ThreadId() const { return m_threadId; }
    HANDLE Process() const { return m_process.hProcess; }

private:
    PROCESS_INFORMATION m_process = {};
    DWORD m_threadId = 0;
};

// The broker exe on the line's port end, its output appended to a log.
class Broker {
public:
    Broker()
    {
        const std::string log = ExeDir() + "bench-broker.log";
        m_info = StartBroker(ExeDir() + g_brokerExe, g_portName, BAUD, log, WAIT_MS);
        m_process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | SYNCHRONIZE | PROCESS_TERMINATE,
                                FALSE, m_info.processId);
        if (m_process == NULL) {
            throw std::runtime_error("cannot open the broker process");
        }
    }
    // The broker ends when its last client unregisters; one that is still up
    // here is told to quit, and stopped if it will not.
    ~Broker()
    {
        if (WaitForSingleObject(m_process, 2000) != WAIT_OBJECT_0) {
            PostThreadMessageA(m_info.threadId, WM_BROKER_QUIT, 0, 0);
            if (WaitForSingleObject(m_process, 5000) != WAIT_OBJECT_0) {
                TerminateProcess(m_process, 1);
            }
        }
        CloseHandle(m_process);
    }
    Broker(const Broker&) = delete;
    Broker& operator=(const Broker&) = delete;

    const BrokerInfo& Info() const { return m_info; }
    HANDLE Process() const { return m_process; }

private:
    BrokerInfo m_info;
    HANDLE m_process = NULL;
};

ClientOptions TickingEvery(uint32_t tickMs)
{
    ClientOptions options;
    options.replyTimeoutMs = WAIT_MS;
    options.tickIntervalMs = tickMs;
    return options;
}

// ---- request round trip ----------------------------------------------------

double PingPong(DWORD peer, LPARAM i)
{
    const double start = Seconds();
    PostThreadMessageA(peer, BENCH_PING, GetCurrentThreadId(), i);
    MSG msg;
    GetMessageA(&msg, NULL, BENCH_PING, BENCH_PING);
    return Seconds() - start;
}

double RawQuery(DWORD broker)
{
    const double start = Seconds();
    PostThreadMessageA(broker, WM_BROKER_QUERY, GetCurrentThreadId(), FREE_TAG);
    MSG msg;
    GetMessageA(&msg, NULL, WM_BROKER_QUERY, WM_BROKER_QUERY);
    return Seconds() - start;
}

double LibraryQuery(BrokerClient& client)
{
    const double start = Seconds();
    if (client.IsTagTaken(static_cast<uint8_t>(FREE_TAG))) {
        throw std::runtime_error("the free tag reads as taken");
    }
    return Seconds() - start;
}


void RoundTrip(const Peer& peer, const Broker& broker, BrokerClient& client)
{
    Progress("request round trip");
    std::vector<double> bare, raw, library;
    for (int i = 0; i < ROUND_TRIP_BLOCK; ++i) {  // warm-up
        PingPong(peer.ThreadId(), i);
        RawQuery(broker.Info().threadId);
        LibraryQuery(client);
    }
    for (int block = 0; block < ROUND_TRIP_BLOCKS; ++block) {
        for (int i = 0; i < ROUND_TRIP_BLOCK; ++i) {
            bare.push_back(PingPong(peer.ThreadId(), i));
        }
        for (int i = 0; i < ROUND_TRIP_BLOCK; ++i) {
            library.push_back(LibraryQuery(client));
        }
        for (int i = 0; i < ROUND_TRIP_BLOCK; ++i) {
            raw.push_back(RawQuery(broker.Info().threadId));
        }
    }
    const double bareMedian = Median(bare);
    const std::string baseline = "ping-pong " + Micro(bareMedian) + " (p99 " + Micro(Percentile(bare, 0.99)) + ")";
    const double ratio = Median(library) / bareMedian;
    ReportRow("request round trip: BrokerClient::IsTagTaken of a free tag, median (p99)",
              Micro(Median(library)) + " (p99 " + Micro(Percentile(library, 0.99)) + ")", baseline,
              Fixed(ratio, 2) + "×", "<= 1.1×", Verdict(ratio <= 1.1));
    const double rawRatio = Median(raw) / bareMedian;
    ReportRow("request round trip: bare post of WM_BROKER_QUERY and GetMessageA of the reply (no library)",
              Micro(Median(raw)) + " (p99 " + Micro(Percentile(raw, 0.99)) + ")", baseline,
              Fixed(rawRatio, 2) + "×", "(for reference)", "-");
}

// ---- what the platform calls on the two paths cost ------------------------

template <typename Call>
double CostOf(Call call)
{
    const int CALLS = 2000;
    std::vector<double> samples;
    for (int round = 0; round < 5; ++round) {
        const double start = Seconds();
        for (int i = 0; i < CALLS; ++i) {
            call();
        }
        samples.push_back((Seconds() - start) / CALLS);
    }
    return Median(samples);
}

// How far apart GetTickCount's distinct values lie, on average over 200 ms.
// On Windows that is the timer period (15.6 ms unless raised); wine moves the
// count when its server wakes, so there it depends on what else is going on.
double TickCountStep()
{
    const double start = Seconds();
    DWORD last = GetTickCount();
    int steps = 0;
    while (Seconds() - start < 0.2) {
        const DWORD now = GetTickCount();
        if (now != last) {
            ++steps;
            last = now;
        }
    }
    return steps > 0 ? (Seconds() - start) / steps : 0.2;
}

// The calls that the broker makes for every message beside the bare
// GetMessageA/PostThreadMessageA pair, and those that the library's request
// and receive loops add: what a profiler would show, measured one by one.
void CallCosts(const Peer& peer)
{
    Progress("platform call costs");
    LineEnd port(g_portName);
    const std::string logPath = ExeDir() + "bench-calls.log";
    HANDLE log = CreateFileA(logPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    HANDLE self = OpenThread(SYNCHRONIZE, FALSE, GetCurrentThreadId());
    const char line[] = "Send: CLIENT=1A2B,800\n";
    uint8_t buffer[64];
    struct Row {
        const char* what;
        double cost;
    };
    const Row rows[] = {
        {"ClearCommError on the port (broker: every poll)",
         CostOf([&] {
             port.ReadWaiting(buffer, sizeof buffer);
         })},
        {"WriteFile of a log line to a file (broker: once a message and once a post)",
         CostOf([&] {
             DWORD written = 0;
             WriteFile(log, line, sizeof line - 1, &written, NULL);
         })},
        {"PostThreadMessageA to another process (broker: every reply and notification)",
         CostOf([&] { PostThreadMessageA(peer.ThreadId(), WM_APP + 50, 0, 0); })},
        {"PeekMessageA on an empty queue (library: before each request and in each wait)",
         CostOf([&] {
             MSG msg;
             PeekMessageA(&msg, NULL, WM_APP + 60, WM_APP + 60, PM_REMOVE);
         })},
        {"WaitForSingleObject(broker thread, 0) (library: is the broker still there)",
         CostOf([&] { WaitForSingleObject(self, 0); })},
        {"GetTickCount (library: time-outs and ticks)", CostOf([&] { GetTickCount(); })},
    };
    for (const Row& row : rows) {
        ReportRow("platform call: " + std::string(row.what), Micro(row.cost), "-", "-", "(profile)", "-");
    }
    ReportRow("GetTickCount's step, the finest interval at which the library can tick (under wine: "
              "while this process alone calls; wine moves it when its server wakes)",
              Milli(TickCountStep()), "-", "-", "(profile)", "-");
    CloseHandle(self);
    CloseHandle(log);
    DeleteFileA(logPath.c_str());
}

// ---- receive throughput ----------------------------------------------------

// A bare loop moving the stream over the line: a writer at one end in
// pieces, a busy reader at the other; from the first write until the reader
// has every byte.
double BareStreamRate(LineEnd& from, LineEnd& to, size_t piece)
{
    to.Drain();
    const std::vector<uint8_t> stream = Stream(STREAM_BYTES);
    Collector collector;
    const double start = Seconds();
    std::thread writer([&] { WritePieces(from, stream, piece); });
    collector.Run(to, stream.size());
    writer.join();
    if (collector.got != stream.size() || collector.mismatch) {
        throw std::runtime_error("the bare loop lost or garbled bytes");
    }
    return static_cast<double>(stream.size()) / (collector.done - start);
}

double BareReceiveRate()
{
    LineEnd port(g_portName), device(g_deviceName);
    return BareStreamRate(device, port, DEVICE_PIECE);
}

// Takes the next burst that reached a client into bytes; false when none
// came within the time-out.
using BurstSource = std::function<bool(std::vector<uint8_t>& bytes)>;

// Bursts through the library's Receive, which ticks as its options say.
BurstSource LibraryBursts(BrokerClient& client)
{
    return [&client](std::vector<uint8_t>& bytes) {
        RingBurst burst;
        if (!client.Receive(burst, WAIT_MS)) {
            return false;
        }
        if (burst.lost != 0) {
            throw std::runtime_error("the client lost bytes overwritten in the ring");
        }
        bytes.swap(burst.bytes);
        return true;
    };
}

// A client of the fewest platform calls the protocol allows, on the thread
// that registered: it ticks on the performance counter, sleeps until a post
// or the next tick, and copies each burst straight out of the ring. Beside the
// library it shows what the broker itself costs.
class MinimalClient {
public:
    explicit MinimalClient(const BrokerInfo& broker) : m_broker(broker.threadId)
    {
        char name[32];
        SharedAreaName(broker.portNumber, name, sizeof name);
        m_mapping = OpenFileMappingA(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, name);
        m_area = m_mapping == NULL ? nullptr
                                   : static_cast<SharedPortArea*>(MapViewOfFile(
                                         m_mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0,
                                         static_cast<SIZE_T>(SHARED_AREA_SIZE)));
        if (m_area == nullptr) {
            throw std::runtime_error("cannot map the broker's block");
        }
    }
    ~MinimalClient()
    {
        UnmapViewOfFile(m_area);
        CloseHandle(m_mapping);
    }
    MinimalClient(const MinimalClient&) = delete;
    MinimalClient& operator=(const MinimalClient&) = delete;

    BurstSource Bursts(double tickSeconds)
    {
        return [this, tickSeconds](std::vector<uint8_t>& bytes) { return Receive(bytes, tickSeconds); };
    }

    // Requests of at most 2048 bytes, the send buffer taken by setting
    // SendFlag from 0 to this thread's id, each reply awaited.
    void Send(const uint8_t* data, size_t size)
    {
        volatile LONG* flag = reinterpret_cast<volatile LONG*>(&m_area->SendFlag);
        const LONG self = static_cast<LONG>(GetCurrentThreadId());
        for (size_t done = 0; done < size; done += SEND_BUFFER_SIZE) {
            const size_t count = std::min(static_cast<size_t>(SEND_BUFFER_SIZE), size - done);
            while (InterlockedCompareExchange(flag, self, 0) != 0) {
                Sleep(0);
            }
            std::memcpy(m_area->SendBuffer, data + done, count);
            PostThreadMessageA(m_broker, WM_BROKER_SEND, GetCurrentThreadId(), static_cast<LPARAM>(count));
            MSG msg;
            GetMessageA(&msg, NULL, WM_BROKER_SEND, WM_BROKER_SEND);
        }
    }

private:
    bool Receive(std::vector<uint8_t>& bytes, double tickSeconds)
    {
        const double start = Seconds();
        double lastTick = start - tickSeconds;
        for (;;) {
            MSG msg;
            if (PeekMessageA(&msg, NULL, WM_BROKER_DATA, WM_BROKER_DATA, PM_REMOVE)) {
                const int32_t at = static_cast<int32_t>(msg.wParam), count = static_cast<int32_t>(msg.lParam);
                bytes.resize(static_cast<size_t>(count));
                CopyFromRing(m_area->RingData, at, count, bytes.data());
                return true;
            }
            const double now = Seconds();
            if (now - start > WAIT_MS / 1000.0) {
                return false;
            }
            if (now - lastTick >= tickSeconds) {
                PostThreadMessageA(m_broker, WM_BROKER_TICK, GetCurrentThreadId(), 0);
                lastTick = now;
            }
            const double untilTick = lastTick + tickSeconds - Seconds();
            const DWORD waitMs = untilTick > 0 ? static_cast<DWORD>(untilTick * 1000.0) + 1 : 0;
            // MWMO_INPUTAVAILABLE: a post that came before the wait wakes it too.
            MsgWaitForMultipleObjectsEx(0, NULL, waitMs, QS_POSTMESSAGE, MWMO_INPUTAVAILABLE);
        }
    }

    DWORD m_broker;
    HANDLE m_mapping = NULL;
    SharedPortArea* m_area = nullptr;
};

double BrokerReceiveRate(const BurstSource& next, LineEnd& device, size_t* bursts)
{
    const std::vector<uint8_t> stream = Stream(STREAM_BYTES);
    const double start = Seconds();
    std::thread writer([&] { WritePieces(device, stream, DEVICE_PIECE); });
    size_t got = 0;
    *bursts = 0;
    bool bad = false;
    std::vector<uint8_t> bytes;
    while (got < stream.size()) {
        if (!next(bytes)) {
            break;
        }
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] != StreamByte(got + i)) {
                bad = true;
            }
        }
        got += bytes.size();
        ++*bursts;
    }
    const double end = Seconds();
    writer.join();
    if (got != stream.size() || bad) {
        throw std::runtime_error("the client lost or garbled bytes: " + std::to_string(got) + " of " +
                                 std::to_string(stream.size()));
    }
    return static_cast<double>(stream.size()) / (end - start);
}

std::string MBps(double rate) { return Fixed(rate / 1e6, 1) + " MB/s"; }

// ---- send throughput -------------------------------------------------------

double BareSendRate()
{
    LineEnd port(g_portName), device(g_deviceName);
    return BareStreamRate(port, device, SEND_PIECE);
}

double BrokerSendRate(const std::function<void(const uint8_t*, size_t)>& send, LineEnd& device)
{
    const std::vector<uint8_t> stream = Stream(STREAM_BYTES);
    Collector collector;
    const double start = Seconds();
    std::thread reader([&] { collector.Run(device, stream.size()); });
    send(stream.data(), stream.size());
    reader.join();
    if (collector.got != stream.size() || collector.mismatch) {
        throw std::runtime_error("the device did not get every byte sent through the broker");
    }
    return static_cast<double>(stream.size()) / (collector.done - start);
}

// ---- latency ---------------------------------------------------------------

// Bytes written at the device end until a busy bare loop at the port end has them.
std::vector<double> BareLatencies()
{
    LineEnd port(g_portName), device(g_deviceName);
    port.Drain();
    std::mt19937 random(7);
    const std::vector<uint8_t> bytes = Stream(LATENCY_BYTES);
    std::vector<double> samples;
    uint8_t buffer[256];
    for (int i = 0; i < LATENCY_SAMPLES; ++i) {
        Sleep(static_cast<DWORD>(random() % 3u));
        const double start = Seconds();
        device.Write(bytes.data(), bytes.size());
        size_t got = 0;
        while (got < bytes.size()) {
            got += port.ReadWaiting(buffer, sizeof buffer);
        }
        samples.push_back(Seconds() - start);
    }
    return samples;
}

// Bytes written at the device end until the client, ticking every tickMs while
// it waits, holds them. The writes come at random moments against the ticks.
std::vector<double> BrokerLatencies(const BurstSource& next, LineEnd& device, uint32_t tickMs)
{
    std::mt19937 random(tickMs);
    const std::vector<uint8_t> bytes = Stream(LATENCY_BYTES);
    HANDLE taken = CreateEventA(NULL, FALSE, FALSE, NULL);
    std::vector<double> written(LATENCY_SAMPLES), held(LATENCY_SAMPLES);
    std::thread writer([&] {
        for (int i = 0; i < LATENCY_SAMPLES; ++i) {
            Sleep(static_cast<DWORD>(1u + random() % (tickMs + 1u)));
            written[static_cast<size_t>(i)] = Seconds();
            device.Write(bytes.data(), bytes.size());
            WaitForSingleObject(taken, WAIT_MS);
        }
    });
    std::vector<uint8_t> burst;
    for (int i = 0; i < LATENCY_SAMPLES; ++i) {
        size_t got = 0;
        while (got < bytes.size()) {
            if (!next(burst)) {
                writer.join();
                CloseHandle(taken);
                throw std::runtime_error("no burst within the time-out");
            }
            got += burst.size();
        }
        held[static_cast<size_t>(i)] = Seconds();
        SetEvent(taken);
    }
    writer.join();
    CloseHandle(taken);
    std::vector<double> samples;
    for (size_t i = 0; i < held.size(); ++i) {
        samples.push_back(held[i] - written[i]);
    }
    return samples;
}


// ---- notification cost -----------------------------------------------------

// Registered client threads that note when each notification reaches them.
class Listeners {
public:
    Listeners(const BrokerInfo& broker, int count) : m_arrivals(static_cast<size_t>(count)), m_count(count)
    {
        m_allArrived = CreateEventA(NULL, FALSE, FALSE, NULL);
        for (int i = 0; i < count; ++i) {
            m_arrivals[static_cast<size_t>(i)].assign(NOTIFY_ROUNDS, 0.0);
            m_threads.emplace_back(&Listeners::Run, this, broker, i);
        }
        while (m_ready.load() < count) {
            if (m_failed.load()) {
                throw std::runtime_error("a listener could not register");
            }
            Sleep(1);
        }
    }
    ~Listeners()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (DWORD id : m_ids) {
                PostThreadMessageA(id, BENCH_STOP, 0, 0);
            }
        }
        for (std::thread& thread : m_threads) {
            thread.join();
        }
        CloseHandle(m_allArrived);
    }
    Listeners(const Listeners&) = delete;
    Listeners& operator=(const Listeners&) = delete;

    // Waits until every listener has had round's notification.
    bool WaitRound(int round)
    {
        while (m_notified.load() < m_count * (round + 1)) {
            if (WaitForSingleObject(m_allArrived, WAIT_MS) != WAIT_OBJECT_0) {
                return false;
            }
        }
        return true;
    }
    double First(int round) const { return Extreme(round, true); }
    double Last(int round) const { return Extreme(round, false); }

private:
    double Extreme(int round, bool first) const
    {
        double value = m_arrivals[0][static_cast<size_t>(round)];
        for (const std::vector<double>& arrivals : m_arrivals) {
            const double at = arrivals[static_cast<size_t>(round)];
            value = first ? std::min(value, at) : std::max(value, at);
        }
        return value;
    }
    void Run(BrokerInfo broker, int index)
    {
        try {
            BrokerClient client(broker, TickingEvery(50));
            client.Register(static_cast<uint8_t>(index + 1));
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_ids.push_back(GetCurrentThreadId());
            }
            ++m_ready;
            MSG msg;
            int round = 0;
            while (GetMessageA(&msg, NULL, 0, 0) > 0 && msg.message != BENCH_STOP) {
                if (msg.message == WM_BROKER_DATA && round < NOTIFY_ROUNDS) {
                    m_arrivals[static_cast<size_t>(index)][static_cast<size_t>(round++)] = Seconds();
                    if ((++m_notified) % m_count == 0) {
                        SetEvent(m_allArrived);
                    }
                }
            }
        } catch (const ClientError&) {
            m_failed = true;
        }
    }

    std::vector<std::vector<double> > m_arrivals;
    const int m_count;
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::vector<DWORD> m_ids;
    std::atomic<int> m_ready{0};
    std::atomic<int> m_notified{0};
    std::atomic<bool> m_failed{false};
    HANDLE m_allArrived = NULL;
};

struct NotifyCost {
    double first;  // tick posted until the first client has its notification
    double last;   // ... until the last one has
};

NotifyCost NotificationCost(int clients)
{
    LineEnd device(g_deviceName);
    Broker broker;
    BrokerClient ticker(broker.Info(), TickingEvery(50));  // never registered: it only ticks
    std::vector<double> first, last;
    {
        Listeners listeners(broker.Info(), clients);
        const std::vector<uint8_t> bytes = Stream(LATENCY_BYTES);
        for (int round = 0; round < NOTIFY_ROUNDS; ++round) {
            device.Write(bytes.data(), bytes.size());
            Sleep(5);  // the bytes are now waiting at the port
            const double start = Seconds();
            ticker.Tick();
            if (!listeners.WaitRound(round)) {
                throw std::runtime_error("a notification did not come");
            }
            first.push_back(listeners.First(round) - start);
            last.push_back(listeners.Last(round) - start);
        }
    }  // the last listener to unregister ends the broker
    return NotifyCost{Median(first), Median(last)};
}

// ---- memory ----------------------------------------------------------------

PROCESS_MEMORY_COUNTERS_EX MemoryOf(HANDLE process)
{
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters)) {
        throw std::runtime_error("GetProcessMemoryInfo failed (error " + std::to_string(GetLastError()) + ")");
    }
    return counters;
}

std::string KB(double bytes) { return Fixed(bytes / 1024.0, 0) + " KB"; }

void Memory(const Broker& broker, const Peer& idle)
{
    const PROCESS_MEMORY_COUNTERS_EX brokerMemory = MemoryOf(broker.Process());
    const PROCESS_MEMORY_COUNTERS_EX idleMemory = MemoryOf(idle.Process());
    // Wine reports no private bytes for another process (0), so the working
    // set is the measure.
    Progress("broker working set " + KB(static_cast<double>(brokerMemory.WorkingSetSize)) + " (peak " +
             KB(static_cast<double>(brokerMemory.PeakWorkingSetSize)) + "); idle peer working set " +
             KB(static_cast<double>(idleMemory.WorkingSetSize)) + " (peak " +
             KB(static_cast<double>(idleMemory.PeakWorkingSetSize)) + ")");
    // Every page of the block has been written by now (megabytes went through the ring).
    const double block = static_cast<double>((SHARED_AREA_SIZE + 4095) / 4096 * 4096);  // whole pages
    const double own = static_cast<double>(brokerMemory.WorkingSetSize) -
                       static_cast<double>(idleMemory.WorkingSetSize) - block;
    ReportRow("broker memory besides the shared block: working set minus an idle wine process's minus the "
              "block's pages (absolute: " + KB(static_cast<double>(brokerMemory.WorkingSetSize)) + ")",
              KB(own), "idle process " + KB(static_cast<double>(idleMemory.WorkingSetSize)), "-", "< 1024 KB",
              Verdict(own < 1024.0 * 1024.0));
}

// ---- the run ---------------------------------------------------------------

struct Pooled {
    std::vector<double> bareReceive, bareSend, bareLatency;
};

void BarePass(Pooled& pooled)
{
    Progress("bare read loop, bare write loop, bare latency");
    for (int run = 0; run < THROUGHPUT_RUNS; ++run) {
        pooled.bareReceive.push_back(BareReceiveRate());
        pooled.bareSend.push_back(BareSendRate());
    }
    const std::vector<double> latencies = BareLatencies();
    pooled.bareLatency.insert(pooled.bareLatency.end(), latencies.begin(), latencies.end());
}

int Run()
{
    MSG msg;
    PeekMessageA(&msg, NULL, WM_USER, WM_USER, PM_NOREMOVE);
    Pooled pooled;
    BarePass(pooled);
    {
        Peer peer;
        CallCosts(peer);
    }

    // Each figure through the library and through the minimal client.
    std::vector<double> receiveLib1, receiveLib50, receiveMin, sendLib, sendMin;
    size_t burstsLib1 = 0, burstsLib50 = 0, burstsMin = 0;
    std::vector<double> latencyLib2, latencyLib10, latencyMin2, latencyMin10;
    {
        Peer peer;
        Broker broker;
        BrokerClient client(broker.Info(), TickingEvery(1));
        RoundTrip(peer, broker, client);

        LineEnd device(g_deviceName);
        device.Drain();
        // A thread is one client to the broker, however many BrokerClient
        // objects it makes: this one registers, and the others, which differ
        // only in how often they tick, receive what is posted to the thread.
        client.Register(1);
        BrokerClient slow(broker.Info(), TickingEvery(50));
        MinimalClient minimal(broker.Info());
        Progress("receive throughput through the broker");
        for (int run = 0; run < THROUGHPUT_RUNS; ++run) {
            receiveLib1.push_back(BrokerReceiveRate(LibraryBursts(client), device, &burstsLib1));
            receiveLib50.push_back(BrokerReceiveRate(LibraryBursts(slow), device, &burstsLib50));
            receiveMin.push_back(BrokerReceiveRate(minimal.Bursts(0.001), device, &burstsMin));
        }
        Progress("send throughput through the broker");
        for (int run = 0; run < THROUGHPUT_RUNS; ++run) {
            sendLib.push_back(BrokerSendRate([&](const uint8_t* data, size_t size) { client.Send(data, size); },
                                             device));
            sendMin.push_back(BrokerSendRate([&](const uint8_t* data, size_t size) { minimal.Send(data, size); },
                                             device));
        }
        Progress("latency through the broker");
        {
            BrokerClient ticking2(broker.Info(), TickingEvery(2));
            BrokerClient ticking10(broker.Info(), TickingEvery(10));
            latencyLib2 = BrokerLatencies(LibraryBursts(ticking2), device, 2);
            latencyMin2 = BrokerLatencies(minimal.Bursts(0.002), device, 2);
            latencyLib10 = BrokerLatencies(LibraryBursts(ticking10), device, 10);
            latencyMin10 = BrokerLatencies(minimal.Bursts(0.010), device, 10);
        }
        Memory(broker, peer);
    }  // the client unregisters last, and the broker ends

    BarePass(pooled);

    const double bareReceive = Median(pooled.bareReceive);
    const auto receiveRow = [&](const std::string& how, const std::vector<double>& rates, size_t bursts) {
        const double ratio = Median(rates) / bareReceive;
        ReportRow("receive throughput device→client, " + how + " (" + std::to_string(STREAM_BYTES / bursts) +
                      " bytes a burst)",
                  MBps(Median(rates)), "bare read loop " + MBps(bareReceive), Fixed(ratio, 3), ">= 0.95",
                  Verdict(ratio >= 0.95));
    };
    receiveRow("BrokerClient::Receive ticking every 1 ms", receiveLib1, burstsLib1);
    receiveRow("BrokerClient::Receive ticking every 50 ms (the library's default)", receiveLib50, burstsLib50);
    receiveRow("minimal client ticking every 1 ms", receiveMin, burstsMin);

    const double bareSend = Median(pooled.bareSend);
    const auto sendRow = [&](const std::string& how, const std::vector<double>& rates) {
        const double ratio = Median(rates) / bareSend;
        ReportRow("send throughput client→device, " + how, MBps(Median(rates)),
                  "bare 2048-byte WriteFile loop " + MBps(bareSend), Fixed(ratio, 3), ">= 0.9",
                  Verdict(ratio >= 0.9));
    };
    sendRow("BrokerClient::Send in 2048-byte requests (SendFlag claim)", sendLib);
    sendRow("minimal client, 2048-byte requests with the SendFlag claim", sendMin);

    const std::string bare = "bare read loop " + Milli(Median(pooled.bareLatency)) + " (p99 " +
                             Milli(Percentile(pooled.bareLatency, 0.99)) + ")";
    const auto latencyRow = [&](const std::string& how, const std::vector<double>& samples, uint32_t tickMs) {
        const double beyond = Percentile(samples, 0.99) - tickMs / 1000.0;
        ReportRow("latency port→client holding the bytes, " + how + " ticking every " + std::to_string(tickMs) +
                      " ms: median (p99, max)",
                  Milli(Median(samples)) + " (" + Milli(Percentile(samples, 0.99)) + ", " +
                      Milli(Percentile(samples, 1.0)) + ")",
                  bare, "p99 − tick = " + Milli(beyond), "< tick + 0.2 ms", Verdict(beyond < 0.0002));
    };
    latencyRow("BrokerClient::Receive", latencyLib2, 2);
    latencyRow("minimal client", latencyMin2, 2);
    latencyRow("BrokerClient::Receive", latencyLib10, 10);
    latencyRow("minimal client", latencyMin10, 10);

    Progress("notification cost");
    const int counts[] = {1, 8, 64};
    NotifyCost costs[3];
    for (int i = 0; i < 3; ++i) {
        costs[i] = NotificationCost(counts[i]);
    }
    for (int i = 0; i < 3; ++i) {
        ReportRow("notification: tick posted until the first / last of " + std::to_string(counts[i]) +
                      " registered clients has WM_BROKER_DATA (median of " + std::to_string(NOTIFY_ROUNDS) + ")",
                  Milli(costs[i].first) + " / " + Milli(costs[i].last), "-",
                  i == 0 ? "-" : "+" + Micro((costs[i].last - costs[0].last) / (counts[i] - 1)) + " a client",
                  "(no goal)", "-");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: system_bench PORT_COM DEVICE_COM [BROKER_EXE]\n");
        return 2;
    }
    g_portName = argv[1];
    g_deviceName = argv[2];
    if (argc > 3) {
        g_brokerExe = argv[3];
    }
    DeleteFileA((ExeDir() + "bench-broker.log").c_str());  // each run's log on its own
    try {
        return Run();
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "system_bench: %s\n", failure.what());
        return 1;
    }
}
