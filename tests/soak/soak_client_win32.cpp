// The client processes of the soak. Each sends frames through the broker and
// checks every burst it is told of against the device's stream; what it saw
// goes back to the controller as one result line.
#include "soak_win32.h"

#include "broker_client.h"
#include "broker_protocol.h"
#include "owned_handle_win32.h"
#include "ring_reader.h"
#include "shared_block_win32.h"
#include "shared_port_area.h"
#include "soak_stream.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <string>
#include <thread>

const char* const LINE_REGISTERED = "SOAK REGISTERED";
const char* const LINE_DRAINED = "SOAK DRAINED";
const char* const LINE_RESULT = "SOAK RESULT";
const char* const LINE_ERROR = "SOAK ERROR";

namespace {

// Long enough that a broker held up by liveness tests (200 ms a held tag) or
// by a loaded machine is never taken for a dead one.
const uint32_t REPLY_TIMEOUT_MS = 60000;
const uint32_t TICK_INTERVAL_MS = 5;
// After the device has stopped, a client that has heard of no new burst for
// this long (while ticking, unless the broker pushes) has everything.
const DWORD QUIET_MS = 1500;
const DWORD FINISH_TIMEOUT_MS = 120000;
// Churn clients query held tags (which costs the broker a liveness wait)
// only every so many cycles.
const int HELD_TAG_CHECK_EVERY = 8;

struct Counters {
    uint64_t frames = 0;
    uint64_t sentBytes = 0;
    uint64_t received = 0;
    uint64_t bursts = 0;
    int64_t lost = 0;
    int32_t maxLag = 0;
    uint64_t cycles = 0;
    uint64_t queries = 0;
    uint64_t registrations = 0;
    uint64_t refusals = 0;
    uint64_t firstOffset = 0;
};

class SoakFailure : public std::runtime_error {
public:
    explicit SoakFailure(const std::string& text) : std::runtime_error(text) {}
};

ClientOptions Options()
{
    ClientOptions options;
    options.replyTimeoutMs = REPLY_TIMEOUT_MS;
    options.sendBufferTimeoutMs = REPLY_TIMEOUT_MS;
    options.tickIntervalMs = TICK_INTERVAL_MS;
    return options;
}

void Say(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

OwnedHandle OpenSoakEvent(const char* what, uint32_t controller)
{
    OwnedHandle event(OpenEventA(SYNCHRONIZE, FALSE, EventName(what, controller).c_str()));
    if (!event) {
        throw SoakFailure("cannot open the event " + EventName(what, controller) + " (error " +
                          std::to_string(GetLastError()) + ")");
    }
    return event;
}

// The controller's word to stop and to finish, and the controller itself: a
// client whose controller has gone would otherwise wait for ever for a word
// that never comes.
class Pacing {
public:
    explicit Pacing(uint32_t controller)
        : m_stop(OpenSoakEvent("stop", controller)),
          m_tail(OpenSoakEvent("tail", controller)),
          m_finish(OpenSoakEvent("finish", controller)),
          m_controller(OpenProcess(SYNCHRONIZE, FALSE, controller))
    {
        if (!m_controller) {
            throw SoakFailure("cannot open the controller process " + std::to_string(controller) + " (error " +
                              std::to_string(GetLastError()) + ")");
        }
    }

    // True once the controller has said to stop; throws if it has ended.
    bool StopSaid() const
    {
        if (WaitForSingleObject(m_stop.Get(), 0) == WAIT_OBJECT_0) {
            return true;
        }
        if (WaitForSingleObject(m_controller.Get(), 0) != WAIT_TIMEOUT) {
            throw SoakFailure("the controller ended without a word to stop");
        }
        return false;
    }

    // True once the device has sent its last stretch.
    bool TailSent() const { return WaitForSingleObject(m_tail.Get(), 0) == WAIT_OBJECT_0; }

    void WaitForFinish() const
    {
        const HANDLE either[2] = {m_finish.Get(), m_controller.Get()};
        const DWORD woken = WaitForMultipleObjects(2, either, FALSE, FINISH_TIMEOUT_MS);
        if (woken == WAIT_OBJECT_0 + 1) {
            throw SoakFailure("the controller ended without a word to finish");
        }
        if (woken != WAIT_OBJECT_0) {
            throw SoakFailure("the controller never said to finish");
        }
    }

private:
    OwnedHandle m_stop;
    OwnedHandle m_tail;
    OwnedHandle m_finish;
    OwnedHandle m_controller;
};

// Ends a wait for the stream to go quiet that never does.
void ThrowIfNeverQuiet(DWORD since)
{
    if (GetTickCount() - since >= FINISH_TIMEOUT_MS) {
        throw SoakFailure("bursts kept coming long after the device stopped");
    }
}

// Paces one client's sends and numbers its frames.
class Sender {
public:
    Sender(const ClientArgs& args, Counters& counters) : m_args(args), m_counters(counters) {}

    // Sends the next frame if its time has come; true if it did.
    bool MaybeSend(BrokerClient& client)
    {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        if (m_args.sendGapUs != 0 && m_haveLast) {
            LARGE_INTEGER frequency;
            QueryPerformanceFrequency(&frequency);
            const int64_t elapsedUs = (now.QuadPart - m_last.QuadPart) * 1000000 / frequency.QuadPart;
            if (elapsedUs < static_cast<int64_t>(m_args.sendGapUs)) {
                return false;
            }
        }
        const std::vector<uint8_t> frame = MakeFrame(static_cast<uint8_t>(m_args.id), m_seq);
        client.Send(frame.data(), frame.size());
        ++m_seq;
        ++m_counters.frames;
        m_counters.sentBytes += frame.size();
        m_last = now;
        m_haveLast = true;
        return true;
    }

private:
    const ClientArgs& m_args;
    Counters& m_counters;
    uint32_t m_seq = 0;
    LARGE_INTEGER m_last = {};
    bool m_haveLast = false;
};

// Ticks the broker every TICK_INTERVAL_MS whatever else the client does, as a
// client waiting for data would, so ticks mix with the other requests all
// through the run. A push broker is never ticked: it must deliver every byte
// with no request from anyone.
class Ticker {
public:
    explicit Ticker(const ClientArgs& args) : m_enabled(!args.push) {}

    void MaybeTick(BrokerClient& client)
    {
        const DWORD now = GetTickCount();
        if (m_enabled && now - m_last >= TICK_INTERVAL_MS) {
            client.Tick();
            m_last = now;
        }
    }

private:
    bool m_enabled;
    DWORD m_last = GetTickCount();
};

// Every client of a push broker must have learnt that it pushes when it
// attached, or its Receive would tick it; and no client may take a broker in
// the default mode for a push broker, or nobody would tick it.
void CheckBrokerKind(const BrokerClient& client, const ClientArgs& args)
{
    if (client.Broker().push != args.push) {
        throw SoakFailure(std::string("the library takes the broker for one ") +
                          (client.Broker().push ? "that pushes" : "that must be ticked") + "; it was started " +
                          (args.push ? "with" : "without") + " --push");
    }
}

ReaderGate* g_gate = nullptr;
int g_id = 0;

void Check(StreamChecker& checker, int32_t start, const uint8_t* bytes, size_t count)
{
    if (!checker.Feed(start, bytes, count)) {
        throw SoakFailure(checker.Error());
    }
    if (checker.Synced()) {
        InterlockedExchange64(&g_gate->consumed[g_id], static_cast<LONG64>(checker.NextOffset()));
        InterlockedExchange(&g_gate->active[g_id], 1);
    }
}

// Before unregistering: the device must not wait for a client that no longer reads.
void LeaveGate()
{
    InterlockedExchange(&g_gate->active[g_id], 0);
}

// One burst that the library handed over: it must be whole and the stream's next.
void TakeBurst(BrokerClient& client, const RingBurst& burst, StreamChecker& checker, Counters& counters)
{
    if (burst.lost > 0) {
        counters.lost += burst.lost;
        throw SoakFailure("overrun: " + std::to_string(burst.lost) + " bytes of the burst at ring offset " +
                          std::to_string(burst.start) + " were overwritten before this client read them");
    }
    Check(checker, burst.start, burst.bytes.data(), burst.bytes.size());
    counters.received += burst.bytes.size();
    ++counters.bursts;
    const int32_t end = static_cast<int32_t>((int64_t{burst.start} + burst.count) % WIRE_RING_SIZE);
    const int32_t lag = WireRingDistance(end, client.WritePos());
    if (lag > counters.maxLag) {
        counters.maxLag = lag;
    }
}

// Takes every burst already announced, without waiting.
void TakeAnnounced(BrokerClient& client, StreamChecker& checker, Counters& counters)
{
    RingBurst burst;
    while (client.Receive(burst, 0)) {
        TakeBurst(client, burst, checker, counters);
    }
}

// Takes bursts until the device has sent its last stretch and none has come
// for QUIET_MS since; Receive ticks a broker that needs it.
void Drain(BrokerClient& client, StreamChecker& checker, Counters& counters, const Pacing& pacing)
{
    const DWORD start = GetTickCount();
    DWORD lastBurst = start;
    bool tailSent = false;
    RingBurst burst;
    while (!tailSent || GetTickCount() - lastBurst < QUIET_MS) {
        ThrowIfNeverQuiet(start);
        if (!tailSent && pacing.TailSent()) {
            tailSent = true;
            lastBurst = GetTickCount();
        }
        if (client.Receive(burst, 50)) {
            TakeBurst(client, burst, checker, counters);
            lastBurst = GetTickCount();
        }
    }
}

// One turn of a sending client: take what was announced, tick and send when
// due, and otherwise wait a moment for a burst.
void WorkOnce(BrokerClient& client, Sender& sender, Ticker& ticker, StreamChecker& checker,
              Counters& counters)
{
    TakeAnnounced(client, checker, counters);
    ticker.MaybeTick(client);
    RingBurst burst;
    if (!sender.MaybeSend(client) && client.Receive(burst, 1)) {
        TakeBurst(client, burst, checker, counters);
    }
}

void RunAnchor(const ClientArgs& args, Counters& counters, const Pacing& pacing)
{
    BrokerClient client(args.brokerThread, Options());
    CheckBrokerKind(client, args);
    client.Register(static_cast<uint8_t>(args.tag));
    ++counters.registrations;
    Say(LINE_REGISTERED);
    StreamChecker checker(args.ringBase, true);
    Sender sender(args, counters);
    Ticker ticker(args);
    while (!pacing.StopSaid()) {
        WorkOnce(client, sender, ticker, checker, counters);
    }
    Drain(client, checker, counters, pacing);
    counters.firstOffset = checker.FirstOffset();
    Say(LINE_DRAINED);
    pacing.WaitForFinish();
    LeaveGate();
    client.Unregister();
}

// The notifications a watcher has taken off its queue and not yet read.
struct Notice {
    int32_t start;
    int32_t count;
};

struct Notices {
    std::deque<Notice> queue;
    int64_t bytes = 0;  // announced by those in the queue
};

// Reads the stretch of one notice out of the ring and checks it. How far the
// broker has written since the notice began says whether the copy can have
// been overwritten meanwhile.
void TakeNotice(const SharedPortArea* area, Notices& notices, StreamChecker& checker,
                Counters& counters, std::vector<uint8_t>& copy)
{
    const Notice notice = notices.queue.front();
    if (notice.count < 1 || notice.count > WIRE_RING_SIZE || notice.start < 0 || notice.start >= WIRE_RING_SIZE) {
        throw SoakFailure("the broker announced " + std::to_string(notice.count) + " bytes at ring offset " +
                          std::to_string(notice.start));
    }
    copy.resize(static_cast<size_t>(notice.count));
    CopyOutOfRing(area->RingData, notice.start, notice.count, copy.data());
    MemoryBarrier();
    const int32_t writePos = *static_cast<const volatile int32_t*>(&area->WritePos);
    const Notice& last = notices.queue.back();
    const int32_t lastEnd = static_cast<int32_t>((int64_t{last.start} + last.count) % WIRE_RING_SIZE);
    if (writePos < 0 || writePos >= WIRE_RING_SIZE) {
        throw SoakFailure("WritePos reads " + std::to_string(writePos) + ", outside the ring");
    }
    const int64_t written = notices.bytes + WireRingDistance(lastEnd, writePos);
    if (written > WIRE_RING_SIZE) {
        counters.lost += written - WIRE_RING_SIZE;
        throw SoakFailure("overrun: the broker had written " + std::to_string(written) +
                          " bytes from ring offset " + std::to_string(notice.start) +
                          " on before this client had read them");
    }
    const int32_t lag = static_cast<int32_t>(written - notice.count);
    if (lag > counters.maxLag) {
        counters.maxLag = lag;
    }
    Check(checker, notice.start, copy.data(), copy.size());
    counters.received += copy.size();
    ++counters.bursts;
    notices.queue.pop_front();
    notices.bytes -= notice.count;
}

// Registers through the library, but takes WM_BROKER_DATA off its own queue:
// every notification the broker posts is seen as it came, none merged or
// dropped on the way, so one told twice or one missing shows.
void RunWatcher(const ClientArgs& args, Counters& counters, const Pacing& pacing)
{
    BrokerClient client(args.brokerThread, Options());
    CheckBrokerKind(client, args);
    const SharedBlock block = SharedBlock::Open(client.Broker().portNumber);
    const SharedPortArea* area = block.Area();
    if (area == nullptr) {
        throw SoakFailure(block.Describe());
    }
    client.Register(static_cast<uint8_t>(args.tag));
    ++counters.registrations;
    Say(LINE_REGISTERED);

    StreamChecker checker(args.ringBase, true);
    Sender sender(args, counters);
    Notices notices;
    std::vector<uint8_t> copy;
    Ticker ticker(args);
    DWORD lastBurst = GetTickCount();
    DWORD stoppedAt = 0;
    bool stopping = false;
    bool tailSent = false;
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, NULL, WM_BROKER_DATA, WM_BROKER_DATA, PM_REMOVE)) {
            const Notice notice = {static_cast<int32_t>(static_cast<uint32_t>(msg.wParam)),
                                   static_cast<int32_t>(static_cast<uint32_t>(msg.lParam))};
            notices.queue.push_back(notice);
            notices.bytes += notice.count;
        }
        if (!notices.queue.empty()) {
            while (!notices.queue.empty()) {
                TakeNotice(area, notices, checker, counters, copy);
            }
            lastBurst = GetTickCount();
            continue;
        }
        if (!stopping && pacing.StopSaid()) {
            stopping = true;
            stoppedAt = GetTickCount();
            lastBurst = stoppedAt;
        }
        if (stopping && !tailSent && pacing.TailSent()) {
            tailSent = true;
            lastBurst = GetTickCount();
        }
        if (tailSent && GetTickCount() - lastBurst >= QUIET_MS) {
            break;
        }
        if (stopping) {
            ThrowIfNeverQuiet(stoppedAt);
        }
        ticker.MaybeTick(client);
        if (!stopping && sender.MaybeSend(client)) {
            continue;
        }
        MsgWaitForMultipleObjects(0, NULL, FALSE, 1, QS_POSTMESSAGE);
    }
    counters.firstOffset = checker.FirstOffset();
    Say(LINE_DRAINED);
    pacing.WaitForFinish();
    LeaveGate();
    client.Unregister();
}

// One registration of a churn client, on a thread of its own so that every
// registration comes from a thread id the broker has not seen yet.
void ChurnCycle(const ClientArgs& args, Counters& counters, const Pacing& pacing, DWORD lengthMs,
                bool checkHeldTags, Sender& sender)
{
    BrokerClient client(args.brokerThread, Options());
    CheckBrokerKind(client, args);
    ++counters.queries;
    if (client.IsTagTaken(static_cast<uint8_t>(args.tag))) {
        throw SoakFailure("tag " + std::to_string(args.tag) + " reads as taken although its only user " +
                          "has unregistered");
    }
    if (checkHeldTags) {
        ++counters.queries;
        if (!client.IsTagTaken(static_cast<uint8_t>(args.anchorTag))) {
            throw SoakFailure("tag " + std::to_string(args.anchorTag) + " of a registered client reads as free");
        }
        bool refused = false;
        try {
            client.Register(static_cast<uint8_t>(args.anchorTag));
        } catch (const ClientError& error) {
            if (error.Kind() != ClientErrorKind::Refused) {
                throw;
            }
            refused = true;
        }
        if (!refused) {
            throw SoakFailure("registering tag " + std::to_string(args.anchorTag) +
                              ", held by a live client, was not refused");
        }
        ++counters.refusals;
    }
    client.Register(static_cast<uint8_t>(args.tag));
    ++counters.registrations;
    if (checkHeldTags) {
        ++counters.queries;
        if (!client.IsTagTaken(static_cast<uint8_t>(args.tag))) {
            throw SoakFailure("tag " + std::to_string(args.tag) + " reads as free right after registering it");
        }
    }
    StreamChecker checker(args.ringBase, false);
    const DWORD start = GetTickCount();
    Ticker ticker(args);
    while (GetTickCount() - start < lengthMs && !pacing.StopSaid()) {
        WorkOnce(client, sender, ticker, checker, counters);
    }
    TakeAnnounced(client, checker, counters);
    LeaveGate();
    client.Unregister();
    ++counters.cycles;
}

void RunChurn(const ClientArgs& args, Counters& counters, const Pacing& pacing)
{
    Sender sender(args, counters);
    std::string failure;
    while (failure.empty() && !pacing.StopSaid()) {
        // Registrations of different lengths, so that churn clients come and
        // go at different moments of one another's work.
        const DWORD lengthMs = 100 + static_cast<DWORD>((counters.cycles * 37 + static_cast<uint64_t>(args.id) * 53) % 400);
        const bool checkHeldTags = counters.cycles % HELD_TAG_CHECK_EVERY == 0;
        std::thread cycle([&]() {
            try {
                ChurnCycle(args, counters, pacing, lengthMs, checkHeldTags, sender);
            } catch (const std::exception& error) {
                LeaveGate();
                failure = error.what();
            }
        });
        cycle.join();
    }
    if (!failure.empty()) {
        throw SoakFailure(failure);
    }
}

std::string ResultLine(const ClientArgs& args, const Counters& c)
{
    char line[512];
    std::snprintf(line, sizeof line,
                  "%s id=%d role=%s frames=%llu sent=%llu received=%llu bursts=%llu lost=%lld maxlag=%ld "
                  "cycles=%llu queries=%llu registrations=%llu refusals=%llu first=%llu",
                  LINE_RESULT, args.id, RoleName(args.role).c_str(), static_cast<unsigned long long>(c.frames),
                  static_cast<unsigned long long>(c.sentBytes), static_cast<unsigned long long>(c.received),
                  static_cast<unsigned long long>(c.bursts), static_cast<long long>(c.lost),
                  static_cast<long>(c.maxLag), static_cast<unsigned long long>(c.cycles),
                  static_cast<unsigned long long>(c.queries), static_cast<unsigned long long>(c.registrations),
                  static_cast<unsigned long long>(c.refusals), static_cast<unsigned long long>(c.firstOffset));
    return line;
}

}  // namespace

std::string EventName(const char* what, uint32_t controller)
{
    return std::string("port_broker_soak_") + what + "_" + std::to_string(controller);
}

NamedMapping OpenReaderGate(uint32_t controller, bool create)
{
    const std::string name = EventName("gate", controller);
    const uint32_t size = static_cast<uint32_t>(sizeof(ReaderGate));
    // Made by the controller, which holds it open for the whole run.
    return create ? NamedMapping::Create(name, size)
                  : NamedMapping::Open(name, size, MappingAccess::ReadWrite);
}

std::string RoleName(ClientRole role)
{
    switch (role) {
    case ClientRole::Anchor:
        return "anchor";
    case ClientRole::Watcher:
        return "watcher";
    case ClientRole::Churn:
        return "churn";
    }
    return "?";
}

bool ParseClientArgs(int argc, char** argv, ClientArgs& args)
{
    if (argc != 11 || std::strcmp(argv[1], "--client") != 0) {
        return false;
    }
    const std::string role = argv[2];
    if (role == "anchor") {
        args.role = ClientRole::Anchor;
    } else if (role == "watcher") {
        args.role = ClientRole::Watcher;
    } else if (role == "churn") {
        args.role = ClientRole::Churn;
    } else {
        return false;
    }
    args.id = std::atoi(argv[3]);
    args.tag = std::atoi(argv[4]);
    args.anchorTag = std::atoi(argv[5]);
    args.brokerThread = static_cast<uint32_t>(std::strtoul(argv[6], nullptr, 10));
    args.ringBase = std::atoi(argv[7]);
    args.controller = static_cast<uint32_t>(std::strtoul(argv[8], nullptr, 10));
    args.sendGapUs = static_cast<uint32_t>(std::strtoul(argv[9], nullptr, 10));
    const std::string mode = argv[10];
    if (mode != "push" && mode != "ticked") {
        return false;
    }
    args.push = mode == "push";
    return args.id >= 1 && args.id <= 255;
}

std::string ClientCommandLine(const ClientArgs& args)
{
    return "--client " + RoleName(args.role) + " " + std::to_string(args.id) + " " + std::to_string(args.tag) +
           " " + std::to_string(args.anchorTag) + " " + std::to_string(args.brokerThread) + " " +
           std::to_string(args.ringBase) + " " + std::to_string(args.controller) + " " +
           std::to_string(args.sendGapUs) + (args.push ? " push" : " ticked");
}

int RunSoakClient(const ClientArgs& args)
{
    Counters counters;
    int exitCode = 0;
    NamedMapping gate;  // outlives the handler below, which still leaves the gate
    try {
        g_id = args.id;
        gate = OpenReaderGate(args.controller, false);
        g_gate = static_cast<ReaderGate*>(gate.View());
        if (g_gate == nullptr) {
            throw SoakFailure(gate.Describe("the reader gate"));
        }
        const Pacing pacing(args.controller);
        switch (args.role) {
        case ClientRole::Anchor:
            RunAnchor(args, counters, pacing);
            break;
        case ClientRole::Watcher:
            RunWatcher(args, counters, pacing);
            break;
        case ClientRole::Churn:
            RunChurn(args, counters, pacing);
            break;
        }
    } catch (const std::exception& error) {
        if (g_gate != nullptr) {
            LeaveGate();
        }
        Say(std::string(LINE_ERROR) + " client " + std::to_string(args.id) + " (" + RoleName(args.role) +
            "): " + error.what());
        exitCode = 1;
    }
    Say(ResultLine(args, counters));
    return exitCode;
}
