#include "broker_fixture.h"
#include "client_table.h"

#include <cstring>
#include <utility>
#include <vector>

namespace {

typedef std::vector<std::pair<uint32_t, uint8_t> > Table;

const uint32_t CLIENT = 0x100, OTHER = 0x200, ENDED = 0x300;

class MessageProtocolTest : public BrokerFixture {
protected:
    void ExpectOneReply(uint32_t thread, uint32_t message, uint32_t wParam, uint32_t lParam)
    {
        ASSERT_EQ(1u, platform.posted.size());
        EXPECT_EQ(thread, platform.posted[0].threadId);
        EXPECT_EQ(message, platform.posted[0].message);
        EXPECT_EQ(wParam, platform.posted[0].wParam);
        EXPECT_EQ(lParam, platform.posted[0].lParam);
    }
};

struct QueryCase {
    const char* name;
    Table before;
    std::vector<uint32_t> alive;
    uint32_t tag;
    uint32_t replyWParam;
    Table after;
};

void PrintTo(const QueryCase& c, std::ostream* os) { *os << c.name; }

class QueryTest : public MessageProtocolTest, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(QueryTest, RepliesPortWithHeldBitAndBaud)
{
    const QueryCase& c = GetParam();
    SetTable(c.before);
    platform.alive.insert(c.alive.begin(), c.alive.end());
    MessageOutcome outcome;
    const std::string log = Handle(WM_BROKER_QUERY, CLIENT, c.tag, &outcome);
    EXPECT_EQ("QUERY: CLIENT=100," + std::string(c.tag == 5 ? "5" : "105") + "\n", log);
    EXPECT_EQ(MessageOutcome::Serve, outcome);
    ExpectOneReply(CLIENT, WM_BROKER_QUERY, c.replyWParam, 9600);
    EXPECT_EQ(c.after, TableContents());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QueryTest,
    ::testing::Values(
        QueryCase{"Free", {{OTHER, 4}}, {OTHER}, 5, 3, {{OTHER, 4}}},
        QueryCase{"HeldByLiveClient", {{OTHER, 5}}, {OTHER}, 5, 0x10003, {{OTHER, 5}}},
        QueryCase{"EndedHoldersDroppedEvenTheLast", {{ENDED, 5}}, {}, 5, 3, {}},
        QueryCase{"WideValueMatchesNothing", {{OTHER, 5}}, {OTHER}, 0x105, 3, {{OTHER, 5}}}),
    [](const ::testing::TestParamInfo<QueryCase>& param) { return std::string(param.param.name); });

TEST_F(MessageProtocolTest, RegisterAcceptedAndRefused)
{
    platform.alive = {OTHER};
    SetTable({{OTHER, 5}});
    EXPECT_EQ("Register: CLIENT=100,5\n", Handle(WM_BROKER_REGISTER, CLIENT, 5));
    ExpectOneReply(CLIENT, WM_BROKER_REGISTER, 0, 0);
    EXPECT_EQ((Table{{OTHER, 5}}), TableContents());

    platform.posted.clear();
    EXPECT_EQ("Register: CLIENT=100,6\n", Handle(WM_BROKER_REGISTER, CLIENT, 6));
    ExpectOneReply(CLIENT, WM_BROKER_REGISTER, 3, 9600);
    EXPECT_EQ((Table{{OTHER, 5}, {CLIENT, 6}}), TableContents());
}

TEST_F(MessageProtocolTest, RegisterMovesInPlaceBeforeALiveHolder)
{
    platform.alive = {CLIENT, OTHER};
    SetTable({{CLIENT, 3}, {OTHER, 5}});
    Handle(WM_BROKER_REGISTER, CLIENT, 5);
    ExpectOneReply(CLIENT, WM_BROKER_REGISTER, 3, 9600);
    EXPECT_EQ((Table{{CLIENT, 5}, {OTHER, 5}}), TableContents());
}

struct UnregisterCase {
    const char* name;
    Table before;
    std::string log;
    MessageOutcome outcome;
};

void PrintTo(const UnregisterCase& c, std::ostream* os) { *os << c.name; }

class UnregisterTest : public MessageProtocolTest,
                       public ::testing::WithParamInterface<UnregisterCase> {};

TEST_P(UnregisterTest, AlwaysRepliesThenEndsOnAnEmptyTable)
{
    SetTable(GetParam().before);
    MessageOutcome outcome;
    EXPECT_EQ(GetParam().log, Handle(WM_BROKER_UNREGISTER, CLIENT, 0, &outcome));
    EXPECT_EQ(GetParam().outcome, outcome);
    ExpectOneReply(CLIENT, WM_BROKER_UNREGISTER, 3, 9600);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnregisterTest,
    ::testing::Values(
        UnregisterCase{"OnlyClient", {{CLIENT, 1}}, "UnRegister: CLIENT=100,0\nNO CLIENT!\n",
                       MessageOutcome::End},
        UnregisterCase{"StrangerWhileOthersRemain", {{OTHER, 1}}, "UnRegister: CLIENT=100,0\n",
                       MessageOutcome::Serve},
        UnregisterCase{"AnyoneOnAnEmptyTable", {}, "UnRegister: CLIENT=100,0\nNO CLIENT!\n",
                       MessageOutcome::End},
        UnregisterCase{"OneOfTwoEntries", {{CLIENT, 1}, {CLIENT, 2}}, "UnRegister: CLIENT=100,0\n",
                       MessageOutcome::Serve}),
    [](const ::testing::TestParamInfo<UnregisterCase>& param) {
        return std::string(param.param.name);
    });

class SendTest : public MessageProtocolTest {
protected:
    void SetUp() override
    {
        MessageProtocolTest::SetUp();
        for (int i = 0; i < SEND_BUFFER_SIZE; ++i) {
            area->SendBuffer[i] = static_cast<uint8_t>(i + 1);
        }
        area->SendFlag = 1;
        SetTable({{CLIENT, 1}});
    }
};

TEST_F(SendTest, RegisteredSenderGetsBytesWrittenThenReplyAndFlagCleared)
{
    EXPECT_EQ("Send: CLIENT=100,10\n", Handle(WM_BROKER_SEND, CLIENT, 16));
    ASSERT_EQ(1u, port.writes.size());
    EXPECT_EQ(std::vector<uint8_t>(area->SendBuffer, area->SendBuffer + 16), port.writes[0]);
    ExpectOneReply(CLIENT, WM_BROKER_SEND, 16, 16);
    EXPECT_EQ(0, area->SendFlag);

    Handle(WM_BROKER_SEND, CLIENT, SEND_BUFFER_SIZE);
    ASSERT_EQ(2u, port.writes.size());
    EXPECT_EQ(static_cast<size_t>(SEND_BUFFER_SIZE), port.writes[1].size());
}

TEST_F(SendTest, StrangerIsIgnoredButTheFlagCleared)
{
    EXPECT_EQ("Send: CLIENT=200,10\n", Handle(WM_BROKER_SEND, OTHER, 16));
    EXPECT_TRUE(port.writes.empty());
    EXPECT_TRUE(platform.attempts.empty());
    EXPECT_EQ(0, area->SendFlag);
}

TEST_F(SendTest, CountOutsideTheBufferWritesNothingAndRepliesZero)
{
    for (uint32_t count : {0xFFFFFFFFu, 0x80000000u, 2049u, 0x7FFFFFFFu}) {
        area->SendFlag = 1;
        platform.posted.clear();
        Handle(WM_BROKER_SEND, CLIENT, count);
        EXPECT_TRUE(port.writes.empty()) << count;
        ExpectOneReply(CLIENT, WM_BROKER_SEND, 0, 0);
        EXPECT_EQ(0, area->SendFlag);
    }
}

TEST_F(SendTest, FailedWriteIsLoggedAndRepliedZero)
{
    port.failWrite = true;
    EXPECT_EQ("Send: CLIENT=100,10\nPort Error=21 in WriteBytes, Message:The device is not ready.\r\n",
              Handle(WM_BROKER_SEND, CLIENT, 16));
    ExpectOneReply(CLIENT, WM_BROKER_SEND, 0, 0);
    EXPECT_EQ(0, area->SendFlag);
}

TEST_F(MessageProtocolTest, OtherKinds)
{
    MessageOutcome outcome;
    EXPECT_EQ("", Handle(WM_BROKER_DATA, CLIENT, 1, &outcome));
    EXPECT_EQ(MessageOutcome::Serve, outcome);
    EXPECT_EQ("_\n", Handle(WM_BROKER_TICK, 0, 0, &outcome));
    EXPECT_EQ(MessageOutcome::Serve, outcome);
    EXPECT_EQ("Message=1280, wParam=256, lParam=-1\n", Handle(0x500, CLIENT, 0xFFFFFFFF, &outcome));
    EXPECT_EQ(MessageOutcome::Dispatch, outcome);
    EXPECT_EQ("Quit: CLIENT=100,2A\n", Handle(WM_BROKER_QUIT, CLIENT, 42, &outcome));
    EXPECT_EQ(MessageOutcome::End, outcome);
    EXPECT_TRUE(platform.attempts.empty());
}

}  // namespace
