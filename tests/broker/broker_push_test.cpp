// The broker exe in push mode, end to end under wine: it is woken by its
// port as well as by its queue, so clients that post nothing get what the
// device sends; its writes have a bound; a line that goes away does not make
// it spin, and is taken back when it returns. Virtual lines 16 (the device
// writes), 17 (the far end never reads) and 18 (stopped halfway and started
// again); COMn's far end is COM(100+n).
#include "broker_end_checks_win32.h"
#include "broker_protocol.h"
#include "broker_session_win32.h"
#include "shared_block_win32.h"
#include "shared_port_area.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

const uint32_t PORT = 16;
const char* const PUSH_ARGS = "--push \\\\.\\COM16 115200";
const char* const STARTED =
    "hCom->Open success\nOpen ComPort=\\\\.\\COM16,BaudRate=115200 ... ...\r\n";

std::string Format(const char* format, uint32_t a, uint32_t b)
{
    char line[128];
    std::snprintf(line, sizeof line, format, a, b);
    return line;
}

std::string ReadLine(int32_t count, int32_t writePos)
{
    return Format("Read: %d Bytes(at %d)\n", static_cast<uint32_t>(count),
                  static_cast<uint32_t>(writePos));
}

// Takes the client's notifications until they add up to count bytes; fewer
// when none comes within the usual limit.
std::vector<Received> TakeBursts(ClientThread& client, size_t count)
{
    std::vector<Received> data;
    size_t total = 0;
    Received burst = {};
    while (total < count && client.WaitFor(WM_BROKER_DATA, &burst)) {
        data.push_back(burst);
        total += burst.lParam;
    }
    return data;
}

// Checks that the bursts follow each other from start on, and returns the
// log lines the broker must have written for them, in order.
std::string ExpectContiguous(const std::vector<Received>& bursts, int32_t start)
{
    std::string lines;
    int32_t next = start;
    for (const Received& burst : bursts) {
        EXPECT_EQ(static_cast<uint32_t>(next), burst.wParam);
        next = (next + static_cast<int32_t>(burst.lParam)) % 409600;
        lines += ReadLine(static_cast<int32_t>(burst.lParam), next);
    }
    return lines;
}

class PushBroker : public ::testing::Test {
protected:
    void Start(const char* arguments, const std::string& started)
    {
        ASSERT_TRUE(broker.Start(arguments));
        ASSERT_TRUE(broker.WaitForOutput(started));
        EXPECT_EQ(started, broker.Output());
        log = started;
    }

    Received Request(ClientThread& client, uint32_t message, const char* logFormat,
                     uint32_t lParam)
    {
        EXPECT_TRUE(broker.Post(message, client.Id(), lParam));
        log += Format(logFormat, client.Id(), lParam);
        Received reply = {};
        EXPECT_TRUE(client.WaitFor(message, &reply)) << "no reply " << std::hex << message;
        return reply;
    }

    void Register(ClientThread& client, uint32_t tag, uint32_t port, uint32_t baud)
    {
        const Received reply = Request(client, WM_BROKER_REGISTER, "Register: CLIENT=%X,%X\n", tag);
        EXPECT_EQ(port, reply.wParam);
        EXPECT_EQ(baud, reply.lParam);
    }

    BrokerSession broker;
    std::string log;
};

TEST_F(PushBroker, ClientThatPostsNothingReceivesWhatTheDeviceWrites)
{
    Start(PUSH_ARGS, STARTED);
    ClientThread client(static_cast<int>(PORT));
    Register(client, 1, PORT, 115200);

    DeviceEnd device;
    ASSERT_TRUE(device.Open("COM116"));
    const std::vector<uint8_t> hello = {'h', 'e', 'l', 'l', 'o', ' ', 'p', 'u', 's', 'h'};
    ASSERT_TRUE(device.Write(hello));
    // Nobody ticks: only the port can have woken the broker.
    const std::vector<Received> bursts = TakeBursts(client, hello.size());
    EXPECT_EQ(hello, client.Bursts());
    ASSERT_FALSE(bursts.empty());
    ASSERT_TRUE(broker.WaitForOutput(ReadLine(static_cast<int32_t>(bursts.back().lParam), 10)));
    log += ExpectContiguous(bursts, 0);
    ExpectQuit(broker, log);
}

TEST_F(PushBroker, SmallWritesAndAStreamAcrossTheWrapReachTwoClientsWholeAndInOrder)
{
    // Made before the broker, with WritePos near the end: the broker must carry on from there.
    const SharedBlock block = SharedBlock::Create(PORT);
    SharedPortArea* area = block.Area();
    ASSERT_NE(nullptr, area);
    const int32_t preset = 409600 - 10000;
    area->WritePos = preset;

    Start(PUSH_ARGS, STARTED);
    ClientThread first(static_cast<int>(PORT)), second(static_cast<int>(PORT));
    Register(first, 1, PORT, 115200);
    Register(second, 2, PORT, 115200);

    // Many writes of a few bytes, then one long stream; the line holds only a
    // few KB, so the device writes from a thread of its own while the broker
    // reads.
    std::vector<std::vector<uint8_t> > writes;
    std::vector<uint8_t> all;
    for (size_t i = 0; i < 400; ++i) {
        std::vector<uint8_t> piece;
        for (size_t j = 0; j <= i % 7; ++j) {
            piece.push_back(static_cast<uint8_t>(i * 13 + j));
        }
        writes.push_back(piece);
        all.insert(all.end(), piece.begin(), piece.end());
    }
    const std::vector<uint8_t> stream = PatternBytes(25000);
    writes.push_back(stream);
    all.insert(all.end(), stream.begin(), stream.end());

    DeviceEnd device;
    ASSERT_TRUE(device.Open("COM116"));
    BackgroundWrite writer(device, writes);
    const std::vector<Received> toFirst = TakeBursts(first, all.size());
    const std::vector<Received> toSecond = TakeBursts(second, all.size());
    EXPECT_TRUE(writer.Finish());
    EXPECT_EQ(all, first.Bursts());
    EXPECT_EQ(all, second.Bursts());
    const int32_t end = (preset + static_cast<int32_t>(all.size())) % 409600;
    EXPECT_EQ(end, area->WritePos);

    // The same bursts to both, each starting where the last ended, each with its log line.
    ASSERT_EQ(toFirst.size(), toSecond.size());
    for (size_t i = 0; i < toFirst.size(); ++i) {
        EXPECT_EQ(toFirst[i].wParam, toSecond[i].wParam) << i;
        EXPECT_EQ(toFirst[i].lParam, toSecond[i].lParam) << i;
    }
    ASSERT_FALSE(toFirst.empty());
    ASSERT_TRUE(broker.WaitForOutput(ReadLine(static_cast<int32_t>(toFirst.back().lParam), end)));
    log += ExpectContiguous(toFirst, preset);
    ExpectQuit(broker, log);
}

TEST_F(PushBroker, WriteThatTheLineStopsTakingIsGivenUpAndAnsweredWithItsCount)
{
    // Nobody reads line 17's far end: after some KB the line takes no more.
    // At 115200 baud a write of 2048 bytes may take 856 ms.
    Start("\\\\.\\COM17 115200 --push",
          "hCom->Open success\nOpen ComPort=\\\\.\\COM17,BaudRate=115200 ... ...\r\n");
    const SharedBlock block = SharedBlock::Open(17);
    SharedPortArea* area = block.Area();
    ASSERT_NE(nullptr, area);
    ClientThread client;
    Register(client, 1, 17, 115200);

    std::vector<uint8_t> sent;  // what the replies say went out, in order
    bool givenUp = false;
    bool nothingWent = false;
    for (uint32_t i = 0; i < 200 && !nothingWent; ++i) {
        for (size_t j = 0; j < 2048; ++j) {
            area->SendBuffer[j] = static_cast<uint8_t>(i * 37 + j);
        }
        area->SendFlag = 1;
        const Received reply = Request(client, WM_BROKER_SEND, "Send: CLIENT=%X,%X\n", 2048);
        EXPECT_TRUE(WaitForSendFlagClear(area));
        EXPECT_EQ(reply.wParam, reply.lParam);
        ASSERT_LE(reply.wParam, 2048u);
        if (reply.wParam < 2048) {
            givenUp = true;
            log += Format("Write timed out: %d of %d Bytes\n", reply.wParam, 2048);
        }
        nothingWent = reply.wParam == 0;
        sent.insert(sent.end(), area->SendBuffer, area->SendBuffer + reply.wParam);
    }
    EXPECT_TRUE(givenUp) << "the line never stopped taking bytes";
    EXPECT_TRUE(nothingWent) << "every write moved some bytes";

    // Held by no write, the broker answers at once.
    const Received reply = Request(client, WM_BROKER_QUERY, "QUERY: CLIENT=%X,%X\n", 1);
    EXPECT_EQ(0x10000u | 17, reply.wParam);
    EXPECT_EQ(log, broker.Output());

    // The device, reading at last, gets exactly the bytes the replies claimed.
    DeviceEnd device;
    ASSERT_TRUE(device.Open("COM117"));
    EXPECT_EQ(sent, device.Read(sent.size()));
    EXPECT_TRUE(device.Read(1, 500).empty());
    ExpectQuit(broker, log);
}

TEST_F(PushBroker, CapabilityRequestIsAnsweredInPushModeAndUnknownOtherwise)
{
    for (const bool push : {true, false}) {
        SCOPED_TRACE(push ? "push" : "default");
        BrokerSession session;
        ASSERT_TRUE(session.Start(push ? PUSH_ARGS : "\\\\.\\COM16 115200"));
        ASSERT_TRUE(session.WaitForOutput(STARTED));
        ClientThread client;
        // Posted just before a query: once the query's reply is in, an
        // answer to the request is too, or none comes.
        ASSERT_TRUE(session.Post(WM_BROKER_CAPABILITIES, client.Id(), 0));
        ASSERT_TRUE(session.Post(WM_BROKER_QUERY, client.Id(), 1));
        Received query = {};
        ASSERT_TRUE(client.WaitFor(WM_BROKER_QUERY, &query));
        EXPECT_EQ(PORT, query.wParam);
        const std::vector<Received> before = client.Recorded();
        std::string expected = STARTED;
        if (push) {
            ASSERT_EQ(1u, before.size());
            EXPECT_EQ(0x46Au, before[0].message);
            EXPECT_EQ(1u, before[0].wParam);
            EXPECT_EQ(0u, before[0].lParam);
            expected += Format("Capabilities: CLIENT=%X,%X\n", client.Id(), 0);
        } else {
            EXPECT_TRUE(before.empty());
            expected += Format("Message=1130, wParam=%d, lParam=%d\n", client.Id(), 0);
        }
        expected += Format("QUERY: CLIENT=%X,%X\n", client.Id(), 1);
        ExpectQuit(session, expected);
    }
}

TEST(PushBrokerCommandLine, UnknownOptionEndsTheBrokerBeforeItOpensAnything)
{
    // Line 77 is never started: a broker that tried it would end with -1111,
    // and one that opened COM16 would say so first.
    struct Case {
        const char* arguments;
        const char* option;
    };
    const Case cases[] = {{"--foo \\\\.\\COM16 115200", "--foo"},
                          {"\\\\.\\COM77 --bar", "--bar"},
                          {"--push \\\\.\\COM16 --push=no 9600", "--push=no"},
                          {"-- \\\\.\\COM77", "--"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        BrokerSession broker;
        ASSERT_TRUE(broker.Start(c.arguments));
        DWORD code = 0;
        ASSERT_TRUE(broker.WaitForExit(&code));
        EXPECT_EQ(0xFFFFFFFDu, code);
        EXPECT_EQ(std::string("Unknown option: ") + c.option + "\n", broker.Output());
    }
}

TEST_F(PushBroker, EndsAsTheDefaultModeEnds)
{
    struct Case {
        const char* name;
        bool systemQuit;  // WM_QUIT; else the last client unregisters
    };
    for (const Case& c : {Case{"WM_QUIT", true}, Case{"last client", false}}) {
        SCOPED_TRACE(c.name);
        BrokerSession session;
        ASSERT_TRUE(session.Start(PUSH_ARGS));
        ASSERT_TRUE(session.WaitForOutput(STARTED));
        std::string expected = STARTED;
        if (c.systemQuit) {
            ASSERT_TRUE(session.Post(WM_QUIT, 0, 0));
        } else {
            ClientThread client;
            ASSERT_TRUE(session.Post(WM_BROKER_REGISTER, client.Id(), 3));
            ASSERT_TRUE(session.Post(WM_BROKER_UNREGISTER, client.Id(), 0));
            Received reply = {};
            ASSERT_TRUE(client.WaitFor(WM_BROKER_UNREGISTER, &reply));
            EXPECT_EQ(PORT, reply.wParam);
            expected += Format("Register: CLIENT=%X,%X\n", client.Id(), 3) +
                        Format("UnRegister: CLIENT=%X,%X\n", client.Id(), 0) + "NO CLIENT!\n";
        }
        ExpectEnded(session, expected + "Exit!");
    }
}

TEST_F(PushBroker, IdleBrokerDoesNothing)
{
    Start(PUSH_ARGS, STARTED);
    std::vector<std::unique_ptr<ClientThread> > clients;
    for (uint32_t tag = 1; tag <= 8; ++tag) {
        clients.emplace_back(new ClientThread(static_cast<int>(PORT)));
        Register(*clients.back(), tag, PORT, 115200);
    }
    ASSERT_TRUE(broker.WaitForOutput(log));

    // No message, no byte: nothing may be logged or posted meanwhile.
    Sleep(1500);
    EXPECT_EQ(log, broker.Output());
    for (const auto& client : clients) {
        EXPECT_TRUE(client->Recorded().empty());
    }
    // And it still wakes for a byte.
    DeviceEnd device;
    ASSERT_TRUE(device.Open("COM116"));
    ASSERT_TRUE(device.Write({'!'}));
    const std::vector<Received> bursts = TakeBursts(*clients.back(), 1);
    ASSERT_EQ(1u, bursts.size());
    EXPECT_EQ(0u, bursts[0].wParam);
    EXPECT_EQ(1u, bursts[0].lParam);
    ASSERT_TRUE(broker.WaitForOutput(ReadLine(1, 1)));
    log += ReadLine(1, 1);
    ExpectQuit(broker, log);
}

// Line 18 is stopped halfway, as an adapter that is unplugged, and started
// again at the same place: the broker says once that it lost the line, answers
// a send meanwhile with nothing written, tries the port again without a line
// per try, and once the line is back serves the same client as before.
TEST_F(PushBroker, LineThatGoesAwayIsTakenBackWithItsClients)
{
    Start("--push \\\\.\\COM18 9600",
          "hCom->Open success\nOpen ComPort=\\\\.\\COM18,BaudRate=9600 ... ...\r\n");
    ClientThread client;
    Register(client, 1, 18, 9600);
    {
        DeviceEnd device;
        ASSERT_TRUE(device.Open("COM118"));
        ASSERT_TRUE(device.Write({'a', 'b'}));
        const std::vector<Received> before = TakeBursts(client, 2);
        ASSERT_FALSE(before.empty());
        ExpectContiguous(before, 0);
    }
    ASSERT_TRUE(StopVirtualLine(18));
    ASSERT_TRUE(broker.WaitForOutput("Port lost: \\\\.\\COM18\n"));
    const size_t atLoss = broker.Output().size();

    // Down: a send is answered at once with nothing written, and no write is tried.
    const Received sent = Request(client, WM_BROKER_SEND, "Send: CLIENT=%X,%X\n", 4);
    EXPECT_EQ(0u, sent.wParam);
    EXPECT_EQ(0u, sent.lParam);
    // Attempts to open the port again go on meanwhile, a second apart at most
    // once backed off, and none of them is logged.
    Sleep(1500);
    EXPECT_EQ(18u, Request(client, WM_BROKER_QUERY, "QUERY: CLIENT=%X,%X\n", 2).wParam);
    const std::string whileDown = Format("Send: CLIENT=%X,%X\n", client.Id(), 4) +
                                  Format("QUERY: CLIENT=%X,%X\n", client.Id(), 2);
    ASSERT_TRUE(broker.WaitForOutput(whileDown));
    EXPECT_EQ(whileDown, broker.Output().substr(atLoss));

    ASSERT_TRUE(StartVirtualLine(18));
    ASSERT_TRUE(broker.WaitForOutput("Port back: \\\\.\\COM18\n"));
    DeviceEnd device;
    ASSERT_TRUE(device.Open("COM118"));
    ASSERT_TRUE(device.Write({'c', 'd', 'e'}));
    const std::vector<Received> after = TakeBursts(client, 3);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(2u, after[0].wParam) << "the ring goes on where it was";
    ExpectContiguous(after, 2);
    SharedBlock block = SharedBlock::Open(18);
    ASSERT_NE(nullptr, block.Area());
    EXPECT_EQ(0, std::memcmp(block.Area()->RingData, "abcde", 5));

    const Received sentBack = Request(client, WM_BROKER_SEND, "Send: CLIENT=%X,%X\n", 4);
    EXPECT_EQ(4u, sentBack.wParam);
    EXPECT_EQ(4u, device.Read(4).size());
    ASSERT_TRUE(broker.Post(WM_BROKER_QUIT, 0, 0));
    DWORD code = 1;
    ASSERT_TRUE(broker.WaitForExit(&code));
    EXPECT_EQ(0u, code);
}

}  // namespace
