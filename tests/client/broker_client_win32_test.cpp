// The client library against the real broker exe, on the virtual line COM11;
// the device is played at its far end, COM111.
#include "broker_client.h"
#include "broker_protocol.h"
#include "broker_session_win32.h"
#include "shared_block_win32.h"
#include "shared_port_area.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* const PORT_NAME = "\\\\.\\COM11";
const int32_t PORT_NUMBER = 11;
const int32_t BAUD = 9600;
const char* const DEVICE = "COM111";

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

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

// Runs body on a thread of its own, as a client in another thread would, and
// hands back the ClientError kind it ended with (or none).
class OtherThread {
public:
    explicit OtherThread(std::function<void()> body)
        : m_thread([this, body]() {
              try {
                  body();
              } catch (const ClientError& error) {
                  m_failed = true;
                  m_kind = error.Kind();
                  m_text = error.what();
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
    bool Failed() const { return m_failed; }
    ClientErrorKind Kind() const { return m_kind; }
    const std::string& Text() const { return m_text; }

private:
    bool m_failed = false;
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

    void StartBroker()
    {
        broker = ::StartBroker(ExeDir() + "port_broker.exe", PORT_NAME, BAUD, LogPath(), E2E_TIMEOUT_MS);
        m_process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, broker.processId);
        ASSERT_NE(static_cast<HANDLE>(NULL), m_process);
        ASSERT_TRUE(device.Open(DEVICE));
    }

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
    std::ifstream file(LogPath(), std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(std::string::npos, log.find("Open ComPort=")) << log;
    EXPECT_NE(std::string::npos, log.find("QUERY: CLIENT=")) << log;
}

TEST_F(BrokerClientTest, EveryClientGetsEveryBurstAcrossTheWrap)
{
    // A block made before the broker keeps its WritePos, so the stream wraps early.
    const SharedBlock block = SharedBlock::Create(11);
    ASSERT_NE(nullptr, block.Area());
    block.Area()->WritePos = RING_SIZE - 3000;
    StartBroker();

    std::vector<uint8_t> stream(12000);
    for (size_t i = 0; i < stream.size(); ++i) {
        stream[i] = static_cast<uint8_t>((i * 7) ^ (i >> 8));
    }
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
    while (!secondReady && !second.Failed()) {
        Sleep(1);
    }
    // The line holds a few KB at a time: the device writes while the clients read.
    std::thread writer([&]() { device.Write(stream); });
    const std::vector<uint8_t> firstGot = ReceiveBytes(first, stream.size());
    writer.join();
    second.Join();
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
    std::atomic<bool> written(false);
    std::thread writer([&]() { written = device.Write(stream); });
    const int32_t end = static_cast<int32_t>((start + static_cast<int64_t>(total)) % RING_SIZE);
    const DWORD began = GetTickCount();
    while ((!written || client.WritePos() != end) && GetTickCount() - began < 4 * E2E_TIMEOUT_MS) {
        client.Tick();
        Sleep(1);
    }
    writer.join();
    ASSERT_TRUE(written);
    ASSERT_EQ(end, client.WritePos());

    int64_t lost = 0;
    const std::vector<uint8_t> got = ReceiveBytes(client, total, &lost);
    // At least what the broker overwrote is reported, and never more than the
    // bytes that were still being written over as the client read.
    EXPECT_GE(lost, static_cast<int64_t>(total) - RING_SIZE);
    EXPECT_LE(lost, static_cast<int64_t>(total) - RING_SIZE + READ_CHUNK);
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
    std::vector<std::string> requests;
    for (size_t piece = 0; piece < data.size(); piece += PIECE) {
        const size_t end = std::min(piece + PIECE, data.size());
        for (size_t at = piece; at < end; at += SEND_BUFFER_SIZE) {
            requests.push_back(data.substr(at, std::min<size_t>(SEND_BUFFER_SIZE, end - at)));
        }
    }
    return requests;
}

TEST_F(BrokerClientTest, ConcurrentLongSendsArriveAsWholeRequests)
{
    StartBroker();
    const char names[2] = {'A', 'B'};
    std::vector<OtherThread*> senders;
    std::atomic<int> ready(0);
    for (char name : names) {
        senders.push_back(new OtherThread([&, name]() {
            BrokerClient client(broker, Options());
            client.Register(static_cast<uint8_t>(name));
            ++ready;
            while (ready < 2) {
                Sleep(0);
            }
            const std::string data = ClientData(name);
            for (size_t at = 0; at < data.size(); at += PIECE) {
                client.Send(data.substr(at, PIECE));
            }
        }));
    }
    const size_t total = ClientData('A').size() + ClientData('B').size();
    const std::vector<uint8_t> got = device.Read(total);
    for (OtherThread* sender : senders) {
        sender->Join();
        EXPECT_FALSE(sender->Failed()) << sender->Text();
        delete sender;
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
        WaitForSingleObject(never, INFINITE);
    });
    while (idleThread == 0) {
        Sleep(1);
    }
    try {
        ProbeBroker(idleThread, 1000);
        ADD_FAILURE() << "a thread without a queue passed for a broker";
    } catch (const ClientError& error) {
        EXPECT_EQ(ClientErrorKind::NoBroker, error.Kind()) << error.what();
    }
    SetEvent(never);
    idle.join();
    CloseHandle(never);

    try {
        ::StartBroker(ExeDir() + "port_broker.exe", "\\\\.\\NOPORT", BAUD, LogPath(), E2E_TIMEOUT_MS);
        ADD_FAILURE() << "a broker started without a port";
    } catch (const ClientError& error) {
        EXPECT_EQ(ClientErrorKind::NoBroker, error.Kind());
        EXPECT_NE(std::string::npos, std::string(error.what()).find("could not open its port"))
            << error.what();
    }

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

}  // namespace
