// The faults a broker meets in the field, end to end under wine: clients that
// die or misbehave, a line that goes away, a full table, a flood. After each
// the broker must still answer.
#include "broker_protocol.h"
#include "broker_session_win32.h"
#include "shared_block_win32.h"
#include "shared_port_area.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

const uint32_t PORT = 7;

class BrokerFaults : public ::testing::Test {
protected:
    void StartBroker(const char* arguments)
    {
        ASSERT_TRUE(broker.Start(arguments));
        ASSERT_TRUE(broker.WaitForOutput("Open ComPort"));
    }

    // Asks for a tag and returns the reply's wParam (0 when none came).
    uint32_t Query(ClientThread& client, uint32_t tag)
    {
        EXPECT_TRUE(broker.Post(WM_BROKER_QUERY, client.Id(), tag));
        Received reply = {};
        EXPECT_TRUE(client.WaitFor(WM_BROKER_QUERY, &reply));
        return reply.wParam;
    }

    uint32_t Register(ClientThread& client, uint32_t tag)
    {
        EXPECT_TRUE(broker.Post(WM_BROKER_REGISTER, client.Id(), tag));
        Received reply = {};
        EXPECT_TRUE(client.WaitFor(WM_BROKER_REGISTER, &reply));
        return reply.wParam;
    }

    void ExpectCleanQuit()
    {
        ASSERT_TRUE(broker.Post(WM_BROKER_QUIT, 0, 0));
        DWORD code = 1;
        ASSERT_TRUE(broker.WaitForExit(&code));
        EXPECT_EQ(0u, code);
    }

    BrokerSession broker;
};

TEST_F(BrokerFaults, KilledClientsTagIsFreeAtTheNextQuery)
{
    StartBroker("COM7 9600");
    ChildProcess peer;
    ASSERT_TRUE(peer.Start(ExeDir() + "test_peer.exe wait")) << peer.Error();
    const uint32_t peerThread =
        static_cast<uint32_t>(std::strtoul(peer.ReadLine(E2E_TIMEOUT_MS).c_str(), NULL, 10));
    ASSERT_TRUE(broker.Post(WM_BROKER_REGISTER, peerThread, 9));
    EXPECT_EQ("465 7 9600", peer.ReadLine(E2E_TIMEOUT_MS));

    ClientThread asker;
    EXPECT_EQ(0x10000 | PORT, Query(asker, 9));
    TerminateProcess(peer.Process(), 1);
    ASSERT_TRUE(peer.Wait(E2E_TIMEOUT_MS));
    EXPECT_EQ(PORT, Query(asker, 9));
    EXPECT_EQ(PORT, Register(asker, 9));
    ExpectCleanQuit();
}

TEST_F(BrokerFaults, CorruptWritePosAndBadSendCountsAreSurvived)
{
    StartBroker("COM7 9600");
    const SharedBlock block = SharedBlock::Open(7);
    SharedPortArea* area = block.Area();
    ASSERT_NE(nullptr, area);
    ClientThread client(static_cast<int>(PORT));
    ASSERT_EQ(PORT, Register(client, 1));

    area->WritePos = -12345;
    DeviceEnd device;
    ASSERT_TRUE(device.Open("COM107"));
    const std::vector<uint8_t> bytes = {'h', 'e', 'l', 'l', 'o'};
    ASSERT_TRUE(device.Write(bytes));
    // The broker reads the port only after a message: tick until the burst comes.
    Received data = {};
    const DWORD start = GetTickCount();
    while (!client.WaitFor(WM_BROKER_DATA, &data, 20)) {
        ASSERT_LT(GetTickCount() - start, E2E_TIMEOUT_MS) << "no burst announced";
        ASSERT_TRUE(broker.Post(WM_BROKER_TICK, 0, 0));
    }
    EXPECT_EQ(0u, data.wParam);  // started over at the ring's beginning
    EXPECT_EQ(5u, data.lParam);
    EXPECT_EQ(bytes, client.Bursts());
    EXPECT_EQ(5, area->WritePos);

    for (uint32_t count : {0xFFFFFFFFu, 0x80000000u, 2049u}) {
        area->SendFlag = 1;
        ASSERT_TRUE(broker.Post(WM_BROKER_SEND, client.Id(), count));
        Received reply = {};
        ASSERT_TRUE(client.WaitFor(WM_BROKER_SEND, &reply));
        EXPECT_EQ(0u, reply.wParam);
        EXPECT_EQ(0u, reply.lParam);
        EXPECT_TRUE(WaitForSendFlagClear(area));
    }
    EXPECT_TRUE(device.Read(1, 300).empty());
    ExpectCleanQuit();
}

TEST_F(BrokerFaults, FullTableRefusesTheNewcomerAndServesOn)
{
    StartBroker("COM7 9600");
    std::vector<std::unique_ptr<ClientThread> > clients;
    for (uint32_t tag = 0; tag < 255; ++tag) {
        clients.emplace_back(new ClientThread());
        ASSERT_EQ(PORT, Register(*clients.back(), tag)) << tag;
    }
    ClientThread newcomer;
    EXPECT_EQ(0u, Register(newcomer, 255));
    EXPECT_EQ(PORT, Query(newcomer, 255));
    EXPECT_EQ(PORT, Register(*clients[0], 255));  // moving needs no new entry
    ExpectCleanQuit();
}

TEST_F(BrokerFaults, FloodOfRequestsIsServedInFull)
{
    StartBroker("COM7 9600");
    const int FLOOD = 20000;
    for (int i = 0; i < FLOOD; ++i) {
        ASSERT_TRUE(broker.Post(WM_BROKER_TICK, 0, 0));
    }
    ClientThread client;
    EXPECT_EQ(PORT, Query(client, 1));
    std::string ticks;
    for (int i = 0; i < FLOOD; ++i) {
        ticks += "_\n";
    }
    EXPECT_TRUE(broker.WaitForOutput(ticks));
    ExpectCleanQuit();
}

TEST_F(BrokerFaults, ClientWhoseThreadIsGoneCostsNothing)
{
    // Wine refuses a post to a thread id that names nothing with 87, not
    // 1444 as Windows does; a look at the thread finds it gone, so the reply
    // to the registration is dropped at once, with nothing on the log.
    StartBroker("COM7 9600");
    const uint32_t nobody = 0x7FFFFFF0u;
    ASSERT_TRUE(broker.Post(WM_BROKER_REGISTER, nobody, 4));
    ClientThread client;
    EXPECT_EQ(PORT, Query(client, 5));

    char query[64];
    std::snprintf(query, sizeof query, "QUERY: CLIENT=%X,5\n", client.Id());
    EXPECT_TRUE(broker.WaitForOutput(std::string("Register: CLIENT=7FFFFFF0,4\n") + query));
    ExpectCleanQuit();
}

TEST_F(BrokerFaults, LineGoingAwayIsLoggedAndTheBrokerAnswersOn)
{
    // Line 8 is this test's alone: it is stopped halfway.
    StartBroker("COM8 9600");
    ClientThread client;
    ASSERT_EQ(8u, Register(client, 1));
    ASSERT_TRUE(StopVirtualLine(8));

    EXPECT_EQ(8u, Query(client, 2));
    EXPECT_TRUE(broker.WaitForOutput("Port Error="));
    ASSERT_TRUE(broker.Post(WM_BROKER_SEND, client.Id(), 4));
    Received reply = {};
    ASSERT_TRUE(client.WaitFor(WM_BROKER_SEND, &reply));
    EXPECT_EQ(0u, reply.wParam);  // the write failed: nothing claimed as sent
    EXPECT_TRUE(broker.WaitForOutput("in WriteBytes"));
    EXPECT_EQ(8u, Query(client, 3));
    ExpectCleanQuit();
}

}  // namespace
