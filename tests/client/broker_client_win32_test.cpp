// The client library against the real broker exe, on the virtual line COM11;
// the device is played at its far end, COM111.
#include "broker_client.h"
#include "broker_protocol.h"
#include "broker_session_win32.h"
#include "fake_broker_win32.h"
#include "shared_block_win32.h"
#include "shared_port_area.h"
#include "system_error_text_win32.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* const PORT_NAME = "\\\\.\\COM11";
const int32_t PORT_NUMBER = 11;
const int32_t BAUD = 9600;
const char* const DEVICE = "COM111";

// Receives until count bytes have come (or nothing comes for a long while);
// returns the bytes and adds up what was reported lost.
std::vector<uint8_t> ReceiveBytes(BrokerClient& client, size_t count, int64_t* lost = nullptr)
{
    std::vector<uint8_t> bytes;
    int64_t lostHere = 0;
    RingBurst burst;
    while (bytes.size() + static_cast<size_t>(lostHere) < count && client.Receive(burst, E2E_TIMEOUT_MS)) {
        lostHere += burst.lost;
        bytes.insert(bytes.end(), burst.bytes.begin(), burst.bytes.end());
    }
    if (lost != nullptr) {
        *lost = lostHere;
    }
    return bytes;
}

// Polls until done() holds, for E2E_TIMEOUT_MS at most; false if it never did.
bool WaitUntil(const std::function<bool()>& done)
{
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start >= E2E_TIMEOUT_MS) {
            return false;
        }
        Sleep(1);
    }
    return true;
}

// Runs body on a thread of its own, as a client in another thread would, and
// hands back the ClientError kind it ended with (or none).
class OtherThread {
public:
    explicit OtherThread(std::function<void()> body)
        : m_thread([this, body]() {
              try {
                  body();
              } catch (const ClientError& error) {
                  m_kind = error.Kind();
                  m_text = error.what();
                  m_failed = true;  // last: who sees it set may read the two above
              }
          })
    {
    }
    ~OtherThread() { Join(); }
    void Join()
    {
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    // May be asked while the thread runs.
    bool Failed() const { return m_failed; }
    // Once Failed() has said so, or after Join.
    ClientErrorKind Kind() const { return m_kind; }
    const std::string& Text() const { return m_text; }

private:
    std::atomic<bool> m_failed{false};
    ClientErrorKind m_kind = ClientErrorKind::System;
    std::string m_text;
    std::thread m_thread;
};

class BrokerClientTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (m_process == NULL) {
            return;
        }
        // Whatever a test left behind, the next one needs the line to itself.
        PostThreadMessageA(broker.threadId, WM_BROKER_QUIT, 0, 0);
        if (WaitForSingleObject(m_process, 10000) != WAIT_OBJECT_0) {
            TerminateProcess(m_process, 99);
            WaitForSingleObject(m_process, 10000);
        }
        CloseHandle(m_process);
    }

    // The broker's log of the test, made anew for each.
    static std::string LogPath()
    {
        return ExeDir() + "broker_client_test." +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log";
    }

    void SetUp() override { DeleteFileA(LogPath().c_str()); }

    void StartBroker(BrokerMode mode = BrokerMode::Ticked)
    {
        broker = ::StartBroker(ExeDir() + "port_broker.exe", PORT_NAME, BAUD, LogPath(), E2E_TIMEOUT_MS, mode);
        m_process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, broker.processId);
        ASSERT_NE(static_cast<HANDLE>(NULL), m_process);
        ASSERT_TRUE(device.Open(DEVICE));
    }

    // Everything the broker has logged so far.
    static std::string Log()
    {
        std::ifstream file(LogPath(), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }

    // Starts a broker of that kind, tells what the library makes of it, and
    // has a client that posts only what the library posts receive a few
    // bytes from the device, then end the broker. Returns the broker's log.
    std::string ServeOneClient(BrokerMode mode);

    ClientOptions Options() const
    {
        ClientOptions options;
        options.replyTimeoutMs = E2E_TIMEOUT_MS;
        options.sendBufferTimeoutMs = E2E_TIMEOUT_MS;
        options.tickIntervalMs = 5;
        return options;
    }

    BrokerInfo broker;
    DeviceEnd device;

private:
    HANDLE m_process = NULL;
};

TEST_F(BrokerClientTest, StartFindAttachQueryRegisterSendAndReceive)
{
    StartBroker();
    EXPECT_EQ(PORT_NUMBER, broker.portNumber);
    EXPECT_EQ(BAUD, broker.baudRate);

    bool found = false;
    for (const BrokerInfo& running : FindBrokers(E2E_TIMEOUT_MS)) {
        if (running.threadId == broker.threadId) {
            found = true;
            EXPECT_EQ(broker.processId, running.processId);
            EXPECT_EQ(PORT_NUMBER, running.portNumber);
            EXPECT_FALSE(running.push);
        }
    }
    EXPECT_TRUE(found);

    BrokerClient client(broker.threadId, Options());  // attached by thread id alone
    EXPECT_EQ(PORT_NUMBER, client.Broker().portNumber);
    EXPECT_FALSE(client.IsTagTaken(5));
    client.Register(5);
    EXPECT_TRUE(client.Registered());
    EXPECT_TRUE(client.IsTagTaken(5));

    client.Send(std::string("hello\r\n"));
    EXPECT_EQ(Bytes("hello\r\n"), device.Read(7));

    const int32_t before = client.WritePos();
    ASSERT_TRUE(device.Write(Bytes("world")));
    EXPECT_EQ(Bytes("world"), ReceiveBytes(client, 5));
    EXPECT_EQ(before + 5, client.WritePos());

    // The last client's unregistration ends the broker, after its reply.
    client.Unregister();
    EXPECT_FALSE(client.Registered());
    EXPECT_TRUE(client.WaitForBrokerEnd(E2E_TIMEOUT_MS));
}

std::string BrokerClientTest::ServeOneClient(BrokerMode mode)
{
    const bool push = mode == BrokerMode::Push;
    StartBroker(mode);
    EXPECT_EQ(push, broker.push);
    EXPECT_EQ(push, ProbeBroker(broker.threadId, E2E_TIMEOUT_MS).push);
    BrokerClient client(broker.threadId, Options());  // probes once more
    EXPECT_EQ(push, client.Broker().push);
    client.Register(5);
    // Written once the broker has nothing left to handle: a broker that does
    // not push reads it only when ticked.
    if (!device.Write(Bytes("arrived"))) {
        ADD_FAILURE() << "the device could not write";
    }
    EXPECT_EQ(Bytes("arrived"), ReceiveBytes(client, 7));
    client.Unregister();
    EXPECT_TRUE(client.WaitForBrokerEnd(E2E_TIMEOUT_MS));
    // Its end is noticed by whatever waits for bytes, ticking or not.
    try {
        RingBurst burst;
        client.Receive(burst, E2E_TIMEOUT_MS);
        ADD_FAILURE() << "Receive went on after the broker's end";
    } catch (const ClientError& error) {
        EXPECT_EQ(ClientErrorKind::BrokerGone, error.Kind()) << error.what();
    }
    return Log();
}

// Every line of a broker's log; the last, "Exit!", has no line end.
std::vector<std::string> Lines(const std::string& log)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos) {
            end = log.size();
        }
        std::string line = log.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

bool Starts(const std::string& line, const std::string& prefix)
{
    return line.compare(0, prefix.size(), prefix) == 0;
}

// The lines a broker logs when all goes well: start-up, requests, reads, end.
bool Ordinary(const std::string& line)
{
    static const char* const prefixes[] = {"hCom->Open success", "Open ComPort=", "QUERY: CLIENT=",
                                           "Register: CLIENT=", "UnRegister: CLIENT=", "Read: "};
    for (const char* prefix : prefixes) {
        if (Starts(line, prefix)) {
            return true;
        }
    }
    return line == "NO CLIENT!" || line == "Exit!";
}

TEST_F(BrokerClientTest, ABrokerWithoutPushIsToldSoByItsSilenceAndIsTicked)
{
    const std::vector<std::string> lines = Lines(ServeOneClient(BrokerMode::Ticked));
    // Each of the three probes (StartBroker's, ProbeBroker's and the
    // client's) cost the broker one line, just before the query it preceded,
    // and nothing else that a broker without push would not log anyway.
    const unsigned long self = GetCurrentThreadId();
    char unknown[64];
    std::snprintf(unknown, sizeof unknown, "Message=1130, wParam=%lu, lParam=0", self);
    char probe[64];
    std::snprintf(probe, sizeof probe, "QUERY: CLIENT=%lX,100", self);
    int capabilityLines = 0;
    int ticks = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == unknown) {
            ++capabilityLines;
            ASSERT_LT(i + 1, lines.size());
            EXPECT_EQ(probe, lines[i + 1]);
        } else if (lines[i] == "_") {
            ++ticks;
        } else {
            EXPECT_TRUE(Ordinary(lines[i])) << "an unexpected line: " << lines[i];
        }
    }
    EXPECT_EQ(3, capabilityLines);
    EXPECT_GT(ticks, 0);
}

TEST_F(BrokerClientTest, APushBrokerIsKnownByItsAnswerAndNeverTicked)
{
    const std::vector<std::string> lines = Lines(ServeOneClient(BrokerMode::Push));
    char capabilities[64];
    std::snprintf(capabilities, sizeof capabilities, "Capabilities: CLIENT=%lX,0",
                  static_cast<unsigned long>(GetCurrentThreadId()));
    int capabilityLines = 0;
    for (const std::string& line : lines) {
        if (line == capabilities) {
            ++capabilityLines;
        } else {
            // No tick, and no message it did not know.
            EXPECT_TRUE(Ordinary(line)) << "an unexpected line: " << line;
        }
    }
    EXPECT_EQ(3, capabilityLines);
}

TEST_F(BrokerClientTest, StartedBrokerKeepsNoHandleOfItsStarterOpen)
{
    // Were the broker to inherit the starter's handles, a pipe that carries
    // the starter's output would stay open as long as the broker runs, and
    // whoever reads that pipe would wait for the broker's end.
    SECURITY_ATTRIBUTES inherit = {sizeof(SECURITY_ATTRIBUTES), NULL, TRUE};
    HANDLE readEnd = NULL;
    HANDLE writeEnd = NULL;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, &inherit, 0));
    StartBroker();
    CloseHandle(writeEnd);
    DWORD available = 0;
    EXPECT_FALSE(PeekNamedPipe(readEnd, NULL, 0, NULL, &available, NULL));
    EXPECT_EQ(static_cast<DWORD>(ERROR_BROKEN_PIPE), GetLastError());
    CloseHandle(readEnd);
    // Its log still gets what it writes: the broker writes out its lines
    // before it posts a reply.
    BrokerClient client(broker, Options());
    EXPECT_FALSE(client.IsTagTaken(5));
    const std::string log = Log();
    EXPECT_NE(std::string::npos, log.find("Open ComPort=")) << log;
    EXPECT_NE(std::string::npos, log.find("QUERY: CLIENT=")) << log;
}

TEST_F(BrokerClientTest, EveryClientGetsEveryBurstAcrossTheWrap)
{
    // A block made before the broker keeps its WritePos, so the stream wraps early.
    const SharedBlock block = SharedBlock::Create(11);
    ASSERT_NE(nullptr, block.Area());
    block.Area()->WritePos = 409600 - 3000;
    StartBroker();

    const std::vector<uint8_t> stream = PatternBytes(12000);
    BrokerClient first(broker, Options());
    first.Register(1);
    std::vector<uint8_t> secondGot;
    std::atomic<bool> secondReady(false);
    OtherThread second([&]() {
        BrokerClient client(broker, Options());
        client.Register(2);
        secondReady = true;
        secondGot = ReceiveBytes(client, stream.size());
    });
    ASSERT_TRUE(WaitUntil([&]() { return secondReady || second.Failed(); }));
    // The line holds a few KB at a time: the device writes while the clients read.
    BackgroundWrite writer(device, {stream});
    const std::vector<uint8_t> firstGot = ReceiveBytes(first, stream.size());
    second.Join();
    EXPECT_TRUE(writer.Finish());
    ASSERT_FALSE(second.Failed()) << second.Text();
    EXPECT_EQ(stream, firstGot);
    EXPECT_EQ(stream, secondGot);
    EXPECT_EQ(9000, first.WritePos());
}

TEST_F(BrokerClientTest, TakenTagIsRefusedInPlainWords)
{
    StartBroker();
    BrokerClient holder(broker, Options());
    holder.Register(7);
    OtherThread other([&]() {
        BrokerClient client(broker, Options());
        client.Register(7);
    });
    other.Join();
    ASSERT_TRUE(other.Failed());
    EXPECT_EQ(ClientErrorKind::Refused, other.Kind());
    EXPECT_NE(std::string::npos, other.Text().find("tag 7 is taken")) << other.Text();
    EXPECT_TRUE(holder.IsTagTaken(7));
}

TEST_F(BrokerClientTest, OverrunReportsTheBytesLostAndHandsOutOnlyIntactBytes)
{
    StartBroker();
    BrokerClient client(broker, Options());
    client.Register(3);
    const int32_t start = client.WritePos();

    // More than a ring's worth arrives while the client reads nothing; it only
    // keeps the broker polling.
    const size_t total = 450000;
    std::vector<uint8_t> stream(total);
    for (size_t i = 0; i < total; ++i) {
        stream[i] = static_cast<uint8_t>(i * 13 + i / 251);  // differs from the byte a ring earlier
    }
    BackgroundWrite writer(device, {stream});
    // WritePos stands at end once already, a ring before the stream's end,
    // while the device still writes: it is the end once the writes are through.
    const int32_t end = static_cast<int32_t>((start + static_cast<int64_t>(total)) % 409600);
    const DWORD began = GetTickCount();
    while ((!writer.Done() || client.WritePos() != end) && GetTickCount() - began < 4 * E2E_TIMEOUT_MS) {
        client.Tick();
        Sleep(1);
    }
    ASSERT_TRUE(writer.Finish());
    ASSERT_EQ(end, client.WritePos());

    int64_t lost = 0;
    const std::vector<uint8_t> got = ReceiveBytes(client, total, &lost);
    // At least what the broker overwrote of the 409600-byte ring is reported,
    // and never more than the bytes that one read of at most 10240 bytes may
    // have been writing over as the client read.
    EXPECT_GE(lost, static_cast<int64_t>(total) - 409600);
    EXPECT_LE(lost, static_cast<int64_t>(total) - 409600 + 10240);
    ASSERT_EQ(total, got.size() + static_cast<size_t>(lost));
    EXPECT_TRUE(std::equal(got.begin(), got.end(), stream.begin() + static_cast<std::ptrdiff_t>(lost)));

    // Caught up, the client reads on without loss.
    ASSERT_TRUE(device.Write(Bytes("after")));
    int64_t lostAfter = 0;
    EXPECT_EQ(Bytes("after"), ReceiveBytes(client, 5, &lostAfter));
    EXPECT_EQ(0, lostAfter);
}

TEST_F(BrokerClientTest, SendGivesUpOnASendBufferHeldTooLong)
{
    StartBroker();
    ClientOptions options = Options();
    options.sendBufferTimeoutMs = 300;
    BrokerClient client(broker, options);
    client.Register(4);

    // A client that died between taking the buffer and sending holds it for good.
    const SharedBlock block = SharedBlock::Create(11);
    SharedPortArea* area = block.Area();
    ASSERT_NE(nullptr, area);
    area->SendFlag = 0x7777;
    try {
        client.Send(std::string("lost"));
        ADD_FAILURE() << "the send went through a held buffer";
    } catch (const ClientError& error) {
        EXPECT_EQ(ClientErrorKind::SendBufferBusy, error.Kind());
        EXPECT_NE(std::string::npos, std::string(error.what()).find("30583")) << error.what();
    }
    EXPECT_EQ(0x7777, area->SendFlag);

    area->SendFlag = 0;
    client.Send(std::string("kept"));
    EXPECT_EQ(Bytes("kept"), device.Read(4));
}

// What one client sends: fixed-size records carrying its name, handed to Send
// in pieces of 3001 bytes, so that requests end mid-record.
const size_t PIECE = 3001;

std::string ClientData(char name)
{
    std::string data;
    for (int i = 0; i < 400; ++i) {
        char record[33];
        std::snprintf(record, sizeof record, "%c%05d-------------------------\n", name, i);
        data += record;
    }
    return data;
}

// The requests that sending data in pieces makes: none over the 2048-byte buffer.
std::vector<std::string> Requests(const std::string& data)
{
    const size_t most = 2048;
    std::vector<std::string> requests;
    for (size_t piece = 0; piece < data.size(); piece += PIECE) {
        const size_t end = std::min(piece + PIECE, data.size());
        for (size_t at = piece; at < end; at += most) {
            requests.push_back(data.substr(at, std::min(most, end - at)));
        }
    }
    return requests;
}

TEST_F(BrokerClientTest, ConcurrentLongSendsArriveAsWholeRequests)
{
    StartBroker();
    const char names[2] = {'A', 'B'};
    std::vector<std::unique_ptr<OtherThread> > senders;
    std::atomic<int> ready(0);
    for (char name : names) {
        senders.emplace_back(new OtherThread([&, name]() {
            BrokerClient client(broker, Options());
            client.Register(static_cast<uint8_t>(name));
            ++ready;
            // Should the other sender fail before it is ready, this one
            // still sends, and the test fails on what is missing.
            WaitUntil([&]() { return ready == 2; });
            const std::string data = ClientData(name);
            for (size_t at = 0; at < data.size(); at += PIECE) {
                client.Send(data.substr(at, PIECE));
            }
        }));
    }
    const size_t total = ClientData('A').size() + ClientData('B').size();
    const std::vector<uint8_t> got = device.Read(total);
    for (const auto& sender : senders) {
        sender->Join();
        EXPECT_FALSE(sender->Failed()) << sender->Text();
    }
    ASSERT_EQ(total, got.size());

    // The two clients' requests may interleave, but each must arrive whole, as
    // its sender wrote it into the buffer, and each client's in order.
    const std::vector<std::string> requests[2] = {Requests(ClientData('A')),
                                                  Requests(ClientData('B'))};
    size_t next[2] = {0, 0};
    const std::string stream(got.begin(), got.end());
    size_t at = 0;
    while (at < stream.size()) {
        bool matched = false;
        for (int who = 0; who < 2 && !matched; ++who) {
            if (next[who] < requests[who].size() &&
                stream.compare(at, requests[who][next[who]].size(), requests[who][next[who]]) == 0) {
                at += requests[who][next[who]].size();
                ++next[who];
                matched = true;
            }
        }
        ASSERT_TRUE(matched) << "the bytes at " << at << " are no client's next request: "
                             << stream.substr(at, 40);
    }
}

TEST_F(BrokerClientTest, NoBrokerAndBrokerGoneAreToldApart)
{
    // A thread without a message queue is not a broker.
    HANDLE never = CreateEventA(NULL, TRUE, FALSE, NULL);
    std::atomic<DWORD> idleThread(0);
    std::thread idle([&]() {
        idleThread = GetCurrentThreadId();
        WaitForSingleObject(never, 4 * E2E_TIMEOUT_MS);
    });
    // Not ASSERT: the idle thread must be let go and joined whatever happens.
    EXPECT_TRUE(WaitUntil([&]() { return idleThread != 0; }));
    try {
        ProbeBroker(idleThread, 1000);
        ADD_FAILURE() << "a thread without a queue passed for a broker";
    } catch (const ClientError& error) {
        EXPECT_EQ(ClientErrorKind::NoBroker, error.Kind()) << error.what();
    }
    SetEvent(never);
    idle.join();
    CloseHandle(never);

    StartBroker();
    BrokerClient client(broker, Options());
    client.QuitBroker();
    EXPECT_TRUE(client.WaitForBrokerEnd(E2E_TIMEOUT_MS));
    const std::vector<std::function<void()> > calls = {
        [&]() { client.IsTagTaken(1); },
        [&]() { client.Register(1); },
        [&]() {
            RingBurst burst;
            client.Receive(burst, E2E_TIMEOUT_MS);
        },
    };
    for (const auto& call : calls) {
        try {
            call();
            ADD_FAILURE() << "a call to an ended broker succeeded";
        } catch (const ClientError& error) {
            EXPECT_EQ(ClientErrorKind::BrokerGone, error.Kind()) << error.what();
        }
    }
}

// What the library makes of each way a broker can end at once, met through the
// real broker exe: a port that cannot be opened, and a name of its shared
// block that is taken by an object of another kind, or by a block too small.
TEST_F(BrokerClientTest, StartBrokerSaysWhyTheBrokerEndedAtOnce)
{
    enum class Squatter { None, Event, SmallBlock };
    struct Case {
        const char* port;
        Squatter squatter;  // what holds the name "TALVIREN_11_" meanwhile
        std::string says;
        BrokerMode mode;
    };
    const BrokerMode ticked = BrokerMode::Ticked;
    // The system's words, as the broker logged them: read back from its log.
    const std::string notFound = ": " + SystemErrorText(ERROR_FILE_NOT_FOUND) + " (exit code -1111)";
    const Case cases[] = {
        {"\\\\.\\COM77", Squatter::None, "the broker could not open its port \\\\.\\COM77" + notFound, ticked},
        {"\\\\.\\NOPORT", Squatter::None, "the broker could not open its port \\\\.\\NOPORT" + notFound, ticked},
        {"\\\\.\\NOPORT", Squatter::None, "the broker could not open its port \\\\.\\NOPORT" + notFound,
         BrokerMode::Push},
        {PORT_NAME, Squatter::Event, "the broker could not make its shared block (exit code -1)", ticked},
        {PORT_NAME, Squatter::SmallBlock, "the broker could not map its shared block (exit code -2)", ticked},
    };
    for (const Case& c : cases) {
        OwnedHandle event;
        NamedMapping smallBlock;
        if (c.squatter == Squatter::Event) {
            event.Reset(CreateEventA(NULL, TRUE, FALSE, "TALVIREN_11_"));
            ASSERT_TRUE(event) << GetLastError();
        } else if (c.squatter == Squatter::SmallBlock) {
            smallBlock = NamedMapping::Create("TALVIREN_11_", 4096);
            ASSERT_NE(nullptr, smallBlock.View()) << smallBlock.Describe("the small block");
        }
        try {
            ::StartBroker(ExeDir() + "port_broker.exe", c.port, BAUD, LogPath(), E2E_TIMEOUT_MS, c.mode);
            ADD_FAILURE() << c.port << ": a broker started";
        } catch (const ClientError& error) {
            EXPECT_EQ(ClientErrorKind::NoBroker, error.Kind()) << c.port << ": " << error.what();
            EXPECT_EQ(c.says, std::string(error.what())) << c.port;
        }
    }
    // A broker that knows no options, as --push and --status are to one
    // older than they are (test_peer plays it).
    const struct {
        BrokerStartOptions options;
        const char* says;
    } older[] = {
        {{BrokerMode::Ticked, PortSettings(), true},
         "the broker does not know an option it was given: --status (exit code -3); a broker older than "
         "--status does not know it"},
        {{BrokerMode::Push, PortSettings(), false},
         "the broker does not know an option it was given: --push (exit code -3); a broker older than --push "
         "does not know it"},
    };
    for (const auto& c : older) {
        try {
            ::StartBroker(ExeDir() + "test_peer.exe", PORT_NAME, BAUD, LogPath(), E2E_TIMEOUT_MS, c.options);
            ADD_FAILURE() << c.says << ": a broker started";
        } catch (const ClientError& error) {
            EXPECT_EQ(ClientErrorKind::NoBroker, error.Kind()) << error.what();
            EXPECT_EQ(c.says, std::string(error.what()));
        }
    }
}

// The paths a real broker does not take on its own, against a broker played by
// a thread of this process, with a block this test made for it.
class FakeBrokerTest : public ::testing::Test {
protected:
    static constexpr int32_t FAKE_PORT = 61;

    void SetUp() override
    {
        ASSERT_NE(nullptr, block.Area()) << block.Describe();
        block.Area()->SendFlag = 0;
    }

    // Short, so that each silence costs little; the fake posts its replies at
    // once, so no answer comes near it.
    static ClientOptions Quick()
    {
        ClientOptions options;
        options.replyTimeoutMs = 300;
        options.sendBufferTimeoutMs = E2E_TIMEOUT_MS;
        options.tickIntervalMs = 5;
        return options;
    }

    const SharedBlock block = SharedBlock::Create(FAKE_PORT);
};

// Answers a request as a broker that is content with it would: (61, 9600).
FakePost Agree(const FakeRequest& request)
{
    return FakePost{request.message, 61, 9600};
}

void ExpectFailure(const std::function<void()>& call, ClientErrorKind kind, const std::string& says,
                   const std::string& what)
{
    try {
        call();
        ADD_FAILURE() << what << ": no failure";
    } catch (const ClientError& error) {
        EXPECT_EQ(static_cast<int>(kind), static_cast<int>(error.Kind())) << what << ": " << error.what();
        EXPECT_NE(std::string::npos, std::string(error.what()).find(says)) << what << ": " << error.what();
    }
}

TEST_F(FakeBrokerTest, EveryRequestNobodyAnswersTimesOut)
{
    // Only the first registration is answered.
    std::atomic<int> registrations(0);
    FakeBroker fake(FAKE_PORT, 9600, [&](const FakeRequest& request) {
        if (request.message == 0x465 && registrations++ == 0) {
            return std::vector<FakePost>{Agree(request)};
        }
        return std::vector<FakePost>();
    });
    BrokerClient client(fake.Info(), Quick());
    client.Register(1);

    struct Case {
        const char* request;
        uint32_t message;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"query", 0x464, [&]() { client.IsTagTaken(2); }},
        {"send request", 0x467, [&]() { client.Send(std::string("x")); }},
        {"registration", 0x465, [&]() { client.Register(3); }},
        {"unregistration", 0x466, [&]() { client.Unregister(); }},
    };
    for (const Case& c : cases) {
        ExpectFailure(c.call, ClientErrorKind::TimedOut,
                      std::string("the broker did not answer the ") + c.request + " within 300 ms",
                      c.request);
        // It was asked; it only never answered.
        FakeRequest asked = {};
        EXPECT_TRUE(fake.WaitForRequest(c.message, &asked, E2E_TIMEOUT_MS)) << c.request;
    }
}

TEST_F(FakeBrokerTest, ALateReplyIsNotTakenForTheNextRequest)
{
    // The first query goes unanswered; the second is answered "free".
    std::atomic<int> queries(0);
    FakeBroker fake(FAKE_PORT, 9600, [&](const FakeRequest& request) {
        if (request.message == 0x464 && queries++ > 0) {
            return std::vector<FakePost>{Agree(request)};
        }
        return std::vector<FakePost>();
    });
    BrokerClient client(fake.Info(), Quick());
    ExpectFailure([&]() { client.IsTagTaken(5); }, ClientErrorKind::TimedOut, "query", "first query");

    // The answer to the first query comes after all: "held" (0x10000 beside the
    // port number). A reply names no request, so only its timing gives it away.
    ASSERT_TRUE(PostThreadMessageA(GetCurrentThreadId(), 0x464, 0x10000 | 61, 9600));
    EXPECT_FALSE(client.IsTagTaken(5));
    EXPECT_EQ(2, queries.load());
}

TEST_F(FakeBrokerTest, ASendThePortDidNotTakeWholeIsABadReply)
{
    struct Case {
        int32_t wParam;
        int32_t lParam;
        const char* says;
    };
    const Case cases[] = {
        {0, 0, "the broker wrote none of the 5 bytes to its port"},
        {3, 3, "the broker wrote only 3 of the 5 bytes to its port"},
        {5, 0, "the broker answered a send of 5 bytes with (5, 0)"},
        {6, 6, "the broker answered a send of 5 bytes with (6, 6)"},
        {-1, -1, "the broker answered a send of 5 bytes with (-1, -1)"},
        {5, 5, nullptr},  // written whole
    };
    std::atomic<size_t> sends(0);
    SharedPortArea* area = block.Area();
    FakeBroker fake(FAKE_PORT, 9600, [&](const FakeRequest& request) {
        std::vector<FakePost> posts;
        if (request.message == 0x467) {
            const Case& c = cases[sends++];
            posts.push_back(FakePost{0x467, c.wParam, c.lParam});
            // As the broker does, once it has handled the request.
            area->SendFlag = 0;
        } else if (request.message != 0xC0C0) {
            posts.push_back(Agree(request));
        }
        return posts;
    });
    BrokerClient client(fake.Info(), Quick());
    client.Register(1);
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.wParam) + ", " + std::to_string(c.lParam);
        if (c.says == nullptr) {
            EXPECT_NO_THROW(client.Send(std::string("hello"))) << what;
        } else {
            ExpectFailure([&]() { client.Send(std::string("hello")); }, ClientErrorKind::BadReply,
                          c.says, what);
        }
    }
    EXPECT_EQ(sizeof cases / sizeof cases[0], sends.load());
}

// A send of 5000 bytes goes as requests of 2048, 2048 and 904. Wherever it
// fails, the failure says how many of its bytes reached the port: those of
// the requests answered in full, and what the port took of the one that
// failed, so a caller that hands all it has to one Send knows what did not go.
TEST_F(FakeBrokerTest, ASendThatFailsPartWaySaysHowManyBytesReachedThePort)
{
    // The fake's answer to one send request, and what it leaves in SendFlag
    // after it: 0 as the broker does, or the id of a client that took the
    // buffer meanwhile and never gives it back.
    struct Answer {
        int32_t wParam;
        int32_t lParam;
        LONG flagAfter;
    };
    const Answer FIRST = {2048, 2048, 0};
    struct Case {
        const char* what;
        std::vector<Answer> answers;  // to the requests in order; silence after the last
        ClientErrorKind kind;
        size_t written;
    };
    const Case cases[] = {
        {"the second cut short", {FIRST, {100, 100, 0}}, ClientErrorKind::BadReply, 2148},
        {"nothing of the first", {{0, 0, 0}}, ClientErrorKind::BadReply, 0},
        {"a reply to the third that makes no sense", {FIRST, FIRST, {904, 0, 0}},
         ClientErrorKind::BadReply, 4096},
        {"the second never answered", {FIRST}, ClientErrorKind::TimedOut, 2048},
        {"the buffer taken for good after the first", {{2048, 2048, 0x7777}},
         ClientErrorKind::SendBufferBusy, 2048},
    };
    std::mutex mutex;
    const Case* current = nullptr;
    size_t requests = 0;
    SharedPortArea* area = block.Area();
    FakeBroker fake(FAKE_PORT, 9600, [&](const FakeRequest& request) {
        std::vector<FakePost> posts;
        if (request.message != 0x467) {
            posts.push_back(Agree(request));
            return posts;
        }
        std::lock_guard<std::mutex> lock(mutex);
        if (requests < current->answers.size()) {
            const Answer& answer = current->answers[requests];
            posts.push_back(FakePost{0x467, answer.wParam, answer.lParam});
            area->SendFlag = answer.flagAfter;
        }
        ++requests;
        return posts;
    });
    ClientOptions options = Quick();
    options.sendBufferTimeoutMs = 300;
    BrokerClient client(fake.Info(), options);
    client.Register(1);
    const std::string data(5000, 'x');
    for (const Case& c : cases) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            current = &c;
            requests = 0;
        }
        // Whatever the case before left holding it.
        area->SendFlag = 0;
        try {
            client.Send(data);
            ADD_FAILURE() << c.what << ": no failure";
        } catch (const ClientError& error) {
            EXPECT_EQ(static_cast<int>(c.kind), static_cast<int>(error.Kind())) << c.what << ": "
                                                                                << error.what();
            EXPECT_EQ(c.written, error.BytesWritten()) << c.what << ": " << error.what();
        }
        // Every request of the case has reached the fake before the next
        // case changes its answers, the one left unanswered too.
        const size_t asked = c.answers.size() + (c.kind == ClientErrorKind::TimedOut ? 1 : 0);
        for (size_t i = 0; i < asked; ++i) {
            FakeRequest send = {};
            EXPECT_TRUE(fake.WaitForRequest(0x467, &send, E2E_TIMEOUT_MS)) << c.what << ": request " << i;
        }
    }
}

TEST_F(FakeBrokerTest, ASendBeforeRegistrationPostsNothing)
{
    FakeBroker fake(FAKE_PORT, 9600, [&](const FakeRequest& request) {
        return std::vector<FakePost>{Agree(request)};
    });
    BrokerClient client(fake.Info(), Quick());
    ExpectFailure([&]() { client.Send(std::string("early")); }, ClientErrorKind::NotRegistered,
                  "register a tag first", "send");
    EXPECT_EQ(0, block.Area()->SendFlag);
    // The next request the broker sees is this query: no send went before it.
    EXPECT_FALSE(client.IsTagTaken(9));
    const std::vector<FakeRequest> seen = fake.Requests();
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(0x464u, seen[0].message);
}

// A send request that cannot be posted (its broker has ended: the post fails
// with 87 under wine, 1444 on Windows, as it fails on Windows for a queue that
// is full) was never seen by a broker, which would have cleared SendFlag: the
// client gives its claim back, so that the next broker on the block, and
// every client of it, can send.
TEST_F(FakeBrokerTest, ASendThatCannotBePostedLeavesTheSendBufferFree)
{
    FakeHabits habits;
    habits.sendFlag = reinterpret_cast<volatile LONG*>(&block.Area()->SendFlag);
    const FakeScript agreeing = [](const FakeRequest& request) {
        return std::vector<FakePost>{request.message == WIRE_SEND
                                         ? FakePost{WIRE_SEND, request.argument, request.argument}
                                         : Agree(request)};
    };
    std::unique_ptr<FakeBroker> ended(new FakeBroker(FAKE_PORT, 9600, agreeing, habits));
    BrokerClient client(ended->Info(), Quick());
    client.Register(1);
    ended.reset();
    ExpectFailure([&]() { client.Send(std::string("lost")); }, ClientErrorKind::BrokerGone, "has ended",
                  "a send to an ended broker");
    EXPECT_EQ(0, block.Area()->SendFlag);

    FakeBroker next(FAKE_PORT, 9600, agreeing, habits);
    ClientOptions options = Quick();
    options.sendBufferTimeoutMs = 300;
    BrokerClient nextClient(next.Info(), options);
    nextClient.Register(2);
    EXPECT_NO_THROW(nextClient.Send(std::string("sent")));
}

TEST_F(FakeBrokerTest, ReceiveTicksWhileItWaitsAndGivesUpWithFalse)
{
    FakeBroker fake(FAKE_PORT, 9600, [&](const FakeRequest& request) {
        return request.message == 0xC0C0 ? std::vector<FakePost>()
                                         : std::vector<FakePost>{Agree(request)};
    });
    BrokerClient client(fake.Info(), Quick());
    client.Register(1);
    RingBurst burst;
    EXPECT_FALSE(client.Receive(burst, 200));
    FakeRequest tick = {};
    EXPECT_TRUE(fake.WaitForRequest(0xC0C0, &tick, E2E_TIMEOUT_MS));
    EXPECT_EQ(client.ThreadId(), tick.client);

    // A burst announced meanwhile is handed out at once.
    std::memcpy(block.Area()->RingData + 100, "ping", 4);
    block.Area()->WritePos = 104;
    ASSERT_TRUE(PostThreadMessageA(GetCurrentThreadId(), 0x468, 100, 4));
    ASSERT_TRUE(client.Receive(burst, E2E_TIMEOUT_MS));
    EXPECT_EQ(Bytes("ping"), burst.bytes);
    EXPECT_EQ(0, burst.lost);
}

TEST_F(FakeBrokerTest, TheKindIsTheBrokersOwnAnswerNotAStaleOne)
{
    struct Case {
        const char* what;
        bool push;
        bool staleAnswerQueued;  // a capability answer from no request of this probe
    };
    const Case cases[] = {
        {"push", true, false},
        {"no push", false, false},
        {"no push, with a push answer left over", false, true},
    };
    for (const Case& c : cases) {
        FakeBroker fake(FAKE_PORT, 9600, Silent, c.push);
        if (c.staleAnswerQueued) {
            ASSERT_TRUE(PostThreadMessageA(GetCurrentThreadId(), 0x46A, 0x1, 0));
        }
        const BrokerInfo probed = ProbeBroker(fake.Info().threadId, E2E_TIMEOUT_MS);
        EXPECT_EQ(c.push, probed.push) << c.what;
        EXPECT_EQ(FAKE_PORT, probed.portNumber) << c.what;
        // Nothing of the probe is left for a later one to take.
        MSG left;
        EXPECT_FALSE(PeekMessageA(&left, NULL, 0x46A, 0x46A, PM_REMOVE)) << c.what;
    }
}

TEST_F(FakeBrokerTest, ReceiveNeverTicksABrokerThatPushes)
{
    FakeBroker fake(FAKE_PORT, 9600, [&](const FakeRequest& request) {
        return request.message == 0xC0C0 ? std::vector<FakePost>()
                                         : std::vector<FakePost>{Agree(request)};
    }, true);
    BrokerClient client(fake.Info().threadId, Quick());
    ASSERT_TRUE(client.Broker().push);
    client.Register(1);
    RingBurst burst;
    EXPECT_FALSE(client.Receive(burst, 200));
    // Bytes it announces are handed out as from any broker.
    std::memcpy(block.Area()->RingData + 7, "pushed", 6);
    block.Area()->WritePos = 13;
    ASSERT_TRUE(PostThreadMessageA(GetCurrentThreadId(), 0x468, 7, 6));
    ASSERT_TRUE(client.Receive(burst, E2E_TIMEOUT_MS));
    EXPECT_EQ(Bytes("pushed"), burst.bytes);
    // A call that may not wait still looks: a notification queued behind a
    // message of the program's own, both already seen, is handed out.
    std::memcpy(block.Area()->RingData + 13, "more", 4);
    block.Area()->WritePos = 17;
    ASSERT_TRUE(PostThreadMessageA(GetCurrentThreadId(), WM_APP, 0, 0));
    ASSERT_TRUE(PostThreadMessageA(GetCurrentThreadId(), 0x468, 13, 4));
    MSG own;
    ASSERT_TRUE(PeekMessageA(&own, NULL, 0, 0, PM_NOREMOVE));
    ASSERT_TRUE(client.Receive(burst, 0));
    EXPECT_EQ(Bytes("more"), burst.bytes);
    ASSERT_TRUE(PeekMessageA(&own, NULL, WM_APP, WM_APP, PM_REMOVE)) << "the program's own is left";
    client.Unregister();
    // The registration and unregistration, and no tick between them.
    const std::vector<FakeRequest> seen = fake.Requests();
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(0x465u, seen[0].message);
    EXPECT_EQ(0x466u, seen[1].message);
}

TEST_F(FakeBrokerTest, TakeBurstNeitherWaitsNorTicksAndTheEndHandleTellsTheEnd)
{
    auto fake = std::make_unique<FakeBroker>(FAKE_PORT, 9600, [&](const FakeRequest& request) {
        return request.message == 0xC0C0 ? std::vector<FakePost>()
                                         : std::vector<FakePost>{Agree(request)};
    });
    BrokerClient client(fake->Info(), Quick());
    ASSERT_FALSE(client.Broker().push);
    client.Register(1);
    RingBurst burst;
    EXPECT_FALSE(client.TakeBurst(burst));

    // Every burst announced so far, oldest first, then none.
    std::memcpy(block.Area()->RingData, "onetwo", 6);
    block.Area()->WritePos = 6;
    ASSERT_TRUE(PostThreadMessageA(GetCurrentThreadId(), 0x468, 0, 3));
    ASSERT_TRUE(PostThreadMessageA(GetCurrentThreadId(), 0x468, 3, 3));
    ASSERT_TRUE(client.TakeBurst(burst));
    EXPECT_EQ(Bytes("one"), burst.bytes);
    ASSERT_TRUE(client.TakeBurst(burst));
    EXPECT_EQ(Bytes("two"), burst.bytes);
    EXPECT_EQ(0, burst.lost);
    EXPECT_FALSE(client.TakeBurst(burst));
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), WaitForSingleObject(client.EndHandle(), 0));
    client.Unregister();
    // Though the broker does not push, taking bursts ticked it not once.
    const std::vector<FakeRequest> seen = fake->Requests();
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(0x465u, seen[0].message);
    EXPECT_EQ(0x466u, seen[1].message);

    fake.reset();
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(client.EndHandle(), E2E_TIMEOUT_MS));
}

}  // namespace

// A send begun, other work done, then finished: the device gets every byte,
// and while the send is pending every request that would take its reply is
// refused without being made, so the send still ends right after them. The
// bridge's pattern, each piece begun once the one before has finished, gives
// the stream exactly.
TEST_F(BrokerClientTest, ABegunSendIsDeliveredExactlyAroundOtherWork)
{
    StartBroker();
    BrokerClient client(broker, Options());
    client.Register(6);

    const std::string data = ClientData('P').substr(0, 5000);  // requests of 2048, 2048 and 904
    client.BeginSend(data);
    EXPECT_TRUE(client.SendPending());
    ASSERT_TRUE(device.Write(Bytes("world")));
    EXPECT_EQ(Bytes("world"), ReceiveBytes(client, 5));
    struct Refused {
        const char* what;
        std::function<void()> call;
    };
    const Refused refused[] = {
        {"a second begin", [&]() { client.BeginSend(std::string("x")); }},
        {"a send", [&]() { client.Send(std::string("x")); }},
        {"a query", [&]() { client.IsTagTaken(7); }},
        {"a registration", [&]() { client.Register(7); }},
        {"an unregistration", [&]() { client.Unregister(); }},
    };
    for (const Refused& r : refused) {
        ExpectFailure(r.call, ClientErrorKind::BadArgument, "finish it first", r.what);
        EXPECT_TRUE(client.SendPending()) << r.what;
    }
    client.FinishSend();
    EXPECT_FALSE(client.SendPending());
    EXPECT_TRUE(client.Registered());
    EXPECT_EQ(Bytes(data), device.Read(data.size()));

    const std::string stream = ClientData('Q');
    for (size_t at = 0; at < stream.size(); at += PIECE) {
        client.FinishSend();
        client.BeginSend(stream.substr(at, PIECE));
    }
    client.FinishSend();
    EXPECT_EQ(Bytes(stream), device.Read(stream.size()));

    // A client destroyed with its send pending still gives its tag back
    // (asked while its thread runs on, so the broker cannot drop it as
    // ended), and its bytes still go.
    std::atomic<bool> destroyed(false), asked(false);
    OtherThread ending([&]() {
        {
            BrokerClient other(broker, Options());
            other.Register(9);
            other.BeginSend(std::string("last words"));
        }
        destroyed = true;
        WaitUntil([&]() { return asked.load(); });
    });
    ASSERT_TRUE(WaitUntil([&]() { return destroyed.load() || ending.Failed(); })) << "the client was not destroyed";
    EXPECT_FALSE(ending.Failed()) << ending.Text();
    EXPECT_FALSE(client.IsTagTaken(9));
    asked = true;
    ending.Join();
    EXPECT_EQ(Bytes("last words"), device.Read(10));
}

// Wherever a begun send of 5000 bytes fails, begun or finished, the failure
// says how many of its bytes reached the port, as Send's does, and leaves
// nothing pending.
TEST_F(FakeBrokerTest, ABegunSendThatFailsSaysHowManyBytesReachedThePort)
{
    struct Answer {
        int32_t wParam;
        int32_t lParam;
        LONG flagAfter;  // SendFlag after the answer: 0, or a holder that never lets go
    };
    const Answer WHOLE = {2048, 2048, 0};
    enum class Fails { AtBegin, AtFinish, AtFinishBrokerGone };
    struct Case {
        const char* what;
        std::vector<Answer> answers;  // to the requests in order; silence after the last
        Fails when;
        ClientErrorKind kind;
        size_t written;
    };
    const Case cases[] = {
        {"the last cut short", {WHOLE, WHOLE, {100, 100, 0}}, Fails::AtFinish, ClientErrorKind::BadReply, 4196},
        {"nothing of the last", {WHOLE, WHOLE, {0, 0, 0}}, Fails::AtFinish, ClientErrorKind::BadReply, 4096},
        {"the last never answered", {WHOLE, WHOLE}, Fails::AtFinish, ClientErrorKind::TimedOut, 4096},
        {"the broker gone before it answered the last", {WHOLE, WHOLE}, Fails::AtFinishBrokerGone,
         ClientErrorKind::BrokerGone, 4096},
        {"the second cut short", {WHOLE, {7, 7, 0}}, Fails::AtBegin, ClientErrorKind::BadReply, 2055},
        {"the buffer taken for good after the first", {{2048, 2048, 0x7777}}, Fails::AtBegin,
         ClientErrorKind::SendBufferBusy, 2048},
    };
    const std::string data(5000, 'x');
    for (const Case& c : cases) {
        block.Area()->SendFlag = 0;  // whatever the case before left holding it
        size_t requests = 0;
        SharedPortArea* area = block.Area();
        std::unique_ptr<FakeBroker> fake(new FakeBroker(FAKE_PORT, 9600, [&](const FakeRequest& request) {
            std::vector<FakePost> posts;
            if (request.message != WIRE_SEND) {
                posts.push_back(Agree(request));
            } else if (requests < c.answers.size()) {
                const Answer& answer = c.answers[requests++];
                posts.push_back(FakePost{WIRE_SEND, answer.wParam, answer.lParam});
                area->SendFlag = answer.flagAfter;
            }
            return posts;
        }));
        ClientOptions options = Quick();
        options.sendBufferTimeoutMs = 300;
        BrokerClient client(fake->Info(), options);
        client.Register(1);
        try {
            client.BeginSend(data);
            EXPECT_NE(Fails::AtBegin, c.when) << c.what << ": begun";
            EXPECT_TRUE(client.SendPending()) << c.what;
            if (c.when == Fails::AtFinishBrokerGone) {
                fake.reset();
            }
            client.FinishSend();
            ADD_FAILURE() << c.what << ": no failure";
        } catch (const ClientError& error) {
            EXPECT_EQ(static_cast<int>(c.kind), static_cast<int>(error.Kind())) << c.what << ": " << error.what();
            EXPECT_EQ(c.written, error.BytesWritten()) << c.what << ": " << error.what();
        }
        EXPECT_FALSE(client.SendPending()) << c.what;
    }
}

// TryFinishSend only looks: while the answer is held it leaves the send
// pending, and once the answer is queued it ends the send.
TEST_F(FakeBrokerTest, TryFinishSendEndsTheSendOnlyOnceItsAnswerHasCome)
{
    FakeHabits habits;
    habits.timing = [](const FakeRequest& request) {
        return request.message == WIRE_SEND ? FakeWhen::Late : FakeWhen::Now;
    };
    habits.sendFlag = reinterpret_cast<volatile LONG*>(&block.Area()->SendFlag);
    FakeBroker fake(FAKE_PORT, 9600, [](const FakeRequest& request) {
        return std::vector<FakePost>{request.message == WIRE_SEND
                                         ? FakePost{WIRE_SEND, request.argument, request.argument}
                                         : Agree(request)};
    }, habits);
    ClientOptions options = Quick();
    options.replyTimeoutMs = E2E_TIMEOUT_MS;
    BrokerClient client(fake.Info(), options);
    client.Register(1);
    client.BeginSend(std::string("hello"));
    FakeRequest send = {};
    ASSERT_TRUE(fake.WaitForRequest(WIRE_SEND, &send, E2E_TIMEOUT_MS));
    EXPECT_FALSE(client.TryFinishSend());
    EXPECT_TRUE(client.SendPending());
    ASSERT_TRUE(fake.Release());
    EXPECT_TRUE(client.TryFinishSend());
    EXPECT_FALSE(client.SendPending());
    EXPECT_TRUE(client.TryFinishSend());  // nothing pending: nothing to wait for
}

// What a call did: "ok", or the kind of its failure and its text.
std::string Did(const std::function<void()>& call)
{
    try {
        call();
        return "ok";
    } catch (const ClientError& error) {
        return (error.Kind() == ClientErrorKind::BadArgument ? "refused: " : "failed: ") +
               std::string(error.what());
    }
}

bool Begins(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// A send begun, then something else of the same thread that would make the
// thread sure of its brokers, dropping what they answered before: whatever
// it is, the send still ends with its own reply, and its bytes go once.
// Another client's request, which could take or drop that reply, is refused
// and not made; a search, or another client's close, waits for the reply
// and keeps it for the send. The other broker is played by a fake on a block
// of its own.
TEST_F(BrokerClientTest, ABegunSendKeepsItsReplyWhateverTheThreadDoesMeanwhile)
{
    StartBroker();
    const int32_t fakePort = 61;
    const SharedBlock fakeBlock = SharedBlock::Create(fakePort);
    ASSERT_NE(nullptr, fakeBlock.Area()) << fakeBlock.Describe();
    fakeBlock.Area()->SendFlag = 0;
    FakeHabits habits;
    habits.sendFlag = reinterpret_cast<volatile LONG*>(&fakeBlock.Area()->SendFlag);
    FakeBroker fake(fakePort, 9600, [&](const FakeRequest& request) {
        const bool send = request.message == WIRE_SEND;
        return std::vector<FakePost>{
            FakePost{request.message, send ? request.argument : fakePort, send ? request.argument : 9600}};
    }, habits);
    BrokerClient sender(broker, Options());
    sender.Register(1);

    struct Trigger {
        const char* what;
        // Begins the send (begin) where it must, then does the thing; says
        // how that went.
        std::function<std::string(const std::function<void()>& begin)> run;
        const char* outcome;  // how it began
    };
    const auto attached = [&](const BrokerInfo& to, uint8_t tag) {
        std::unique_ptr<BrokerClient> client(new BrokerClient(to, Options()));
        client->Register(tag);
        return client;
    };
    const Trigger triggers[] = {
        {"another client's query to the same broker",
         [&](const std::function<void()>& begin) {
             BrokerClient other(broker, Options());
             begin();
             return Did([&]() { other.IsTagTaken(5); });
         },
         "refused: the query was not made: another client of this thread"},
        {"another client's query to another broker",
         [&](const std::function<void()>& begin) {
             BrokerClient other(fake.Info(), Options());
             begin();
             return Did([&]() { other.IsTagTaken(5); });
         },
         "refused: the query was not made: another client of this thread"},
        {"a send of another client of another broker",
         [&](const std::function<void()>& begin) {
             const std::unique_ptr<BrokerClient> other = attached(fake.Info(), 2);
             begin();
             const std::string did = Did([&]() { other->BeginSend(std::string("other words")); });
             // Refused: nothing pending to finish, and nothing sent.
             EXPECT_FALSE(other->SendPending());
             EXPECT_EQ("ok", Did([&]() { other->FinishSend(); }));
             return did;
         },
         "refused: the send request was not made: another client of this thread"},
        {"ProbeBroker", [&](const std::function<void()>& begin) {
             begin();
             return Did([&]() {
                 EXPECT_EQ(fakePort, ProbeBroker(fake.Info().threadId, E2E_TIMEOUT_MS).portNumber);
             });
         },
         "ok"},
        {"FindBrokers", [&](const std::function<void()>& begin) {
             begin();
             return Did([&]() { EXPECT_EQ(1u, FindBrokers(E2E_TIMEOUT_MS).size()); });
         },
         "ok"},
        {"a client made from a thread id", [&](const std::function<void()>& begin) {
             begin();
             return Did([&]() { BrokerClient other(broker.threadId, Options()); });
         },
         "ok"},
        // (Two clients of one thread are one client to the broker they share.)
        {"the close of another client",
         [&](const std::function<void()>& begin) {
             std::unique_ptr<BrokerClient> other = attached(fake.Info(), 2);
             begin();
             return Did([&]() { other.reset(); });
         },
         "ok"},
    };
    for (const Trigger& trigger : triggers) {
        const std::string did = trigger.run([&]() { sender.BeginSend(std::string("hello")); });
        EXPECT_TRUE(Begins(did, trigger.outcome)) << trigger.what << ": " << did;
        EXPECT_EQ("ok", Did([&]() { sender.FinishSend(); })) << trigger.what;
        EXPECT_EQ(Bytes("hello"), device.Read(5)) << trigger.what;
    }
    // The other broker was never sent a byte, and each close there gave its
    // tag back.
    int registrations = 0;
    for (const FakeRequest& request : fake.Requests()) {
        EXPECT_NE(WIRE_SEND, request.message);
        registrations += request.message == WIRE_REGISTER ? 1 : request.message == WIRE_UNREGISTER ? -1 : 0;
    }
    EXPECT_EQ(0, registrations);
}
