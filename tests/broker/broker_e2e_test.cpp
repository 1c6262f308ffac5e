// The broker exe end to end: started the way a client program starts it,
// driven by client threads of this process, with the device played at the far
// end of a virtual serial line (COMn's far end is COM(100+n)).
#include "broker_end_checks_win32.h"
#include "broker_protocol.h"
#include "broker_session_win32.h"
#include "file_in_place_of_port_win32.h"
#include "shared_block_win32.h"
#include "shared_port_area.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const DWORD PORT_NOT_OPENED = static_cast<DWORD>(-1111);
const uint32_t PORT = 6;  // the line most tests run the broker on
const char* const PORT_ARGS = "COM6 9600";
const char* const STARTED = "hCom->Open success\nOpen ComPort=COM6,BaudRate=9600 ... ...\r\n";

void ExpectReply(ClientThread& client, uint32_t message, uint32_t wParam, uint32_t lParam)
{
    Received reply = {};
    ASSERT_TRUE(client.WaitFor(message, &reply)) << "no reply " << std::hex << message;
    EXPECT_EQ(wParam, reply.wParam) << std::hex << message;
    EXPECT_EQ(lParam, reply.lParam) << std::hex << message;
}

TEST(BrokerStartUp, NoArgumentsMeansCom1At115200)
{
    BrokerSession broker;
    ASSERT_TRUE(broker.Start(""));
    ASSERT_TRUE(broker.WaitForOutput("Open ComPort"));
    // By the literal name and size a client built elsewhere would use.
    const NamedMapping block = NamedMapping::Open("TALVIREN_1_", 411680, MappingAccess::Read);
    EXPECT_NE(nullptr, block.View()) << block.Describe("TALVIREN_1_");

    ClientThread client;
    ASSERT_TRUE(broker.Post(WM_BROKER_QUERY, client.Id(), 9));
    ExpectReply(client, WM_BROKER_QUERY, 1, 115200);
    char query[64];
    std::snprintf(query, sizeof query, "QUERY: CLIENT=%X,9\n", client.Id());
    ExpectQuit(broker,
               std::string("hCom->Open success\nOpen ComPort=COM1,BaudRate=115200 ... ...\r\n") + query);
}

TEST(BrokerStartUp, DevicePathAndBaudRate)
{
    BrokerSession broker;
    ASSERT_TRUE(broker.Start("\\\\.\\COM12 9600"));
    ClientThread client;
    ASSERT_TRUE(broker.Post(WM_BROKER_QUERY, client.Id(), 1));
    ExpectReply(client, WM_BROKER_QUERY, 12, 9600);
    // By the literal name and size a client built elsewhere would use.
    const NamedMapping block = NamedMapping::Open("TALVIREN_12_", 411680, MappingAccess::Read);
    EXPECT_NE(nullptr, block.View()) << block.Describe("TALVIREN_12_");
    EXPECT_EQ(0u, broker.Output().find(
                      "hCom->Open success\nOpen ComPort=\\\\.\\COM12,BaudRate=9600 ... ...\r\n"));
}

TEST(BrokerStartUp, MissingPortEndsWithOnlyTheExceptionLine)
{
    // Line 77 of the build is never started: nothing is at the port's end.
    BrokerSession broker;
    ASSERT_TRUE(broker.Start("\\\\.\\COM77"));
    DWORD code = 0;
    ASSERT_TRUE(broker.WaitForExit(&code));
    EXPECT_EQ(PORT_NOT_OPENED, code);
    EXPECT_EQ("Handle Exception, Message:" + SystemText(ERROR_FILE_NOT_FOUND) + "\n", broker.Output());
}

// Starts the broker on COM6 while another object holds the name of its block:
// it must end with the code, having logged only the port's line.
void ExpectBlockRefused(DWORD expectedCode)
{
    BrokerSession broker;
    ASSERT_TRUE(broker.Start(PORT_ARGS));
    DWORD code = 0;
    ASSERT_TRUE(broker.WaitForExit(&code));
    EXPECT_EQ(expectedCode, code);
    EXPECT_EQ("hCom->Open success\n", broker.Output());
}

TEST(BrokerStartUp, ObjectOfAnotherKindUnderTheBlocksNameEndsWithMinusOne)
{
    const OwnedHandle event(CreateEventA(NULL, TRUE, FALSE, "TALVIREN_6_"));
    ASSERT_TRUE(event) << GetLastError();
    ExpectBlockRefused(0xFFFFFFFFu);
}

TEST(BrokerStartUp, SmallerBlockUnderTheBlocksNameEndsWithMinusTwo)
{
    // The name then gives the broker this block as it is, too small for the
    // view it maps.
    const NamedMapping small = NamedMapping::Create("TALVIREN_6_", 4096);
    ASSERT_NE(nullptr, small.View()) << small.Describe("TALVIREN_6_");
    ExpectBlockRefused(0xFFFFFFFEu);
}

TEST(BrokerStartUp, PortThatCannotBeConfiguredIsServedAnyway)
{
    // A plain file in place of COM20's pty: it opens, but takes no settings.
    const FileInPlaceOfPort file(20);
    ASSERT_TRUE(file.Made());
    BrokerSession broker;
    ASSERT_TRUE(broker.Start(file.PortName() + " 4800"));
    ASSERT_TRUE(broker.WaitForOutput("Open ComPort"));
    const std::string& out = broker.Output();
    const std::string expectedStart = "Handle Exception, Message:" + SystemText(6) + "\nhCom->Open success\n";
    EXPECT_EQ(0u, out.find(expectedStart)) << out;

    ClientThread client;
    ASSERT_TRUE(broker.Post(WM_BROKER_QUERY, client.Id(), 1));
    ExpectReply(client, WM_BROKER_QUERY, 20, 4800);
    // Every poll of the dead port is logged with its code, and the broker goes on.
    ASSERT_TRUE(broker.WaitForOutput("Port Error=6 in ClearErrors"));
    ASSERT_TRUE(broker.Post(WM_BROKER_QUERY, client.Id(), 2));
    ExpectReply(client, WM_BROKER_QUERY, 20, 4800);
}

class BrokerProtocol : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(broker.Start(PORT_ARGS));
        ASSERT_TRUE(broker.WaitForOutput(STARTED));
    }

    std::string Line(const char* format, uint32_t wParam, uint32_t lParam)
    {
        char line[128];
        std::snprintf(line, sizeof line, format, wParam, lParam);
        log += line;
        return line;
    }

    void Request(uint32_t message, const char* logFormat, ClientThread& client, uint32_t lParam)
    {
        ASSERT_TRUE(broker.Post(message, client.Id(), lParam));
        Line(logFormat, client.Id(), lParam);
    }

    BrokerSession broker;
    std::string log = STARTED;
};

TEST_F(BrokerProtocol, QueryRegisterRefusalMoveAndTakeover)
{
    ClientThread a, b;
    Request(WM_BROKER_QUERY, "QUERY: CLIENT=%X,%X\n", a, 5);
    ExpectReply(a, WM_BROKER_QUERY, PORT, 9600);
    Request(WM_BROKER_REGISTER, "Register: CLIENT=%X,%X\n", a, 3);
    ExpectReply(a, WM_BROKER_REGISTER, PORT, 9600);
    Request(WM_BROKER_REGISTER, "Register: CLIENT=%X,%X\n", b, 5);
    ExpectReply(b, WM_BROKER_REGISTER, PORT, 9600);
    Request(WM_BROKER_QUERY, "QUERY: CLIENT=%X,%X\n", a, 5);
    ExpectReply(a, WM_BROKER_QUERY, 0x10000 | PORT, 9600);

    // A newcomer asking for b's tag is refused.
    ClientThread c;
    Request(WM_BROKER_REGISTER, "Register: CLIENT=%X,%X\n", c, 5);
    ExpectReply(c, WM_BROKER_REGISTER, 0, 0);

    // a's entry comes before b's, so a moves to tag 5 in place.
    Request(WM_BROKER_REGISTER, "Register: CLIENT=%X,%X\n", a, 5);
    ExpectReply(a, WM_BROKER_REGISTER, PORT, 9600);

    // Once every holder of 5 has ended, c may take it.
    a.Stop();
    b.Stop();
    Request(WM_BROKER_REGISTER, "Register: CLIENT=%X,%X\n", c, 5);
    ExpectReply(c, WM_BROKER_REGISTER, PORT, 9600);
    Request(WM_BROKER_QUERY, "QUERY: CLIENT=%X,%X\n", c, 5);
    ExpectReply(c, WM_BROKER_QUERY, 0x10000 | PORT, 9600);
    ExpectQuit(broker, log);
}

TEST_F(BrokerProtocol, UnregisterEndsTheBrokerOnlyWhenTheTableEmpties)
{
    ClientThread a, stranger;
    Request(WM_BROKER_REGISTER, "Register: CLIENT=%X,%X\n", a, 1);
    ExpectReply(a, WM_BROKER_REGISTER, PORT, 9600);
    Request(WM_BROKER_UNREGISTER, "UnRegister: CLIENT=%X,%X\n", stranger, 0);
    ExpectReply(stranger, WM_BROKER_UNREGISTER, PORT, 9600);
    Request(WM_BROKER_UNREGISTER, "UnRegister: CLIENT=%X,%X\n", a, 0);
    ExpectReply(a, WM_BROKER_UNREGISTER, PORT, 9600);

    ExpectEnded(broker, log + "NO CLIENT!\nExit!");
}

TEST_F(BrokerProtocol, SendWritesTheBytesRepliesAndClearsTheFlag)
{
    DeviceEnd device;
    ASSERT_TRUE(device.Open("COM106"));
    const SharedBlock block = SharedBlock::Open(6);
    SharedPortArea* area = block.Area();
    ASSERT_NE(nullptr, area);

    ClientThread sender, stranger;
    Request(WM_BROKER_REGISTER, "Register: CLIENT=%X,%X\n", sender, 1);
    ExpectReply(sender, WM_BROKER_REGISTER, PORT, 9600);

    std::vector<uint8_t> bytes(2048);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(255 - i % 251);
    }
    std::memcpy(area->SendBuffer, bytes.data(), bytes.size());
    area->SendFlag = 7;
    Request(WM_BROKER_SEND, "Send: CLIENT=%X,%X\n", sender, 2048);
    ExpectReply(sender, WM_BROKER_SEND, 2048, 2048);
    EXPECT_EQ(bytes, device.Read(2048));
    EXPECT_TRUE(WaitForSendFlagClear(area));

    area->SendFlag = 7;
    Request(WM_BROKER_SEND, "Send: CLIENT=%X,%X\n", stranger, 16);
    // Too large a count from a registered sender: nothing goes out, (0, 0) back.
    Request(WM_BROKER_SEND, "Send: CLIENT=%X,%X\n", sender, 4096);
    ExpectReply(sender, WM_BROKER_SEND, 0, 0);
    EXPECT_TRUE(WaitForSendFlagClear(area));
    EXPECT_TRUE(device.Read(1, 300).empty());
    EXPECT_TRUE(stranger.Recorded().empty());
    ExpectQuit(broker, log);
}

TEST_F(BrokerProtocol, TickDataAndUnknownMessages)
{
    ClientThread a;
    Request(WM_BROKER_REGISTER, "Register: CLIENT=%X,%X\n", a, 1);
    ExpectReply(a, WM_BROKER_REGISTER, PORT, 9600);
    ASSERT_TRUE(broker.Post(WM_BROKER_TICK, 0, 0));
    log += "_\n";
    ASSERT_TRUE(broker.Post(WM_BROKER_DATA, 1, 2));
    ASSERT_TRUE(broker.Post(0x500, 256, 0xFFFFFFFF));
    log += "Message=1280, wParam=256, lParam=-1\n";
    ExpectQuit(broker, log);
    // Nothing waited at the port, so nothing was announced.
    EXPECT_TRUE(a.Recorded().empty());
}

TEST_F(BrokerProtocol, SystemQuitMessageEndsTheLoopCleanly)
{
    ASSERT_TRUE(broker.Post(WM_QUIT, 0, 0));
    ExpectEnded(broker, log + "Exit!");
}

TEST(BrokerReceive, EveryClientGetsTheWholeStreamInOrderAcrossTheWrap)
{
    // Made before the broker, with WritePos near the end: the broker must carry on from there.
    const SharedBlock block = SharedBlock::Create(6);
    SharedPortArea* area = block.Area();
    ASSERT_NE(nullptr, area);
    const int32_t preset = 409600 - 10000;
    area->WritePos = preset;

    BrokerSession broker;
    ASSERT_TRUE(broker.Start(PORT_ARGS));
    ClientThread first(static_cast<int>(PORT)), second(static_cast<int>(PORT));
    ASSERT_TRUE(broker.Post(WM_BROKER_REGISTER, first.Id(), 1));
    ASSERT_TRUE(broker.Post(WM_BROKER_REGISTER, second.Id(), 2));
    Received reply;
    ASSERT_TRUE(first.WaitFor(WM_BROKER_REGISTER, &reply));
    ASSERT_TRUE(second.WaitFor(WM_BROKER_REGISTER, &reply));

    const std::vector<uint8_t> stream = PatternBytes(25000);
    DeviceEnd device;
    ASSERT_TRUE(device.Open("COM106"));
    // The line holds only a few KB, so the device writes while the clients tick.
    BackgroundWrite writer(device, {stream});
    const DWORD start = GetTickCount();
    while ((first.Bursts().size() < stream.size() || second.Bursts().size() < stream.size()) &&
           GetTickCount() - start < E2E_TIMEOUT_MS) {
        broker.Post(WM_BROKER_TICK, 0, 0);
        Sleep(2);
    }
    EXPECT_TRUE(writer.Finish());
    EXPECT_EQ(stream, first.Bursts());
    EXPECT_EQ(stream, second.Bursts());
    EXPECT_EQ((preset + 25000) % 409600, area->WritePos);

    // One notification per client per burst, each starting where the last ended.
    int32_t expectedStart = preset;
    int32_t total = 0;
    for (const Received& data : first.Recorded()) {
        ASSERT_EQ(WM_BROKER_DATA, data.message);
        EXPECT_EQ(static_cast<uint32_t>(expectedStart), data.wParam);
        expectedStart = (expectedStart + static_cast<int32_t>(data.lParam)) % 409600;
        total += static_cast<int32_t>(data.lParam);
        char line[64];
        std::snprintf(line, sizeof line, "Read: %d Bytes(at %d)\n", static_cast<int>(data.lParam),
                      static_cast<int>(expectedStart));
        EXPECT_TRUE(broker.WaitForOutput(line)) << line;
    }
    EXPECT_EQ(25000, total);
    ASSERT_TRUE(broker.Post(WM_BROKER_QUIT, 0, 0));
    DWORD code = 1;
    ASSERT_TRUE(broker.WaitForExit(&code));
    EXPECT_EQ(0u, code);
}

}  // namespace
