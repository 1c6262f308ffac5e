#include "broker_fixture.h"
#include "client_table.h"

#include <cstring>
#include <string>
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

// The requests that are answered whoever sends them: what each logs, answers
// and leaves in the table. The table's own rules are client_table_test's; here
// only what the protocol makes of their outcome.
struct RequestCase {
    const char* name;
    uint32_t message;
    Table before;
    std::vector<uint32_t> alive;
    uint32_t lParam;
    const char* log;
    MessageOutcome outcome;
    uint32_t replyWParam;
    uint32_t replyLParam;
    Table after;
};

void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }

class RequestTest : public MessageProtocolTest, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(RequestTest, LogsRepliesOnceAndLeavesTheTable)
{
    const RequestCase& c = GetParam();
    SetTable(c.before);
    platform.alive.insert(c.alive.begin(), c.alive.end());
    MessageOutcome outcome;
    EXPECT_EQ(c.log, Handle(c.message, CLIENT, c.lParam, &outcome));
    EXPECT_EQ(c.outcome, outcome);
    ExpectOneReply(CLIENT, c.message, c.replyWParam, c.replyLParam);
    EXPECT_EQ(c.after, TableContents());
}

const uint32_t QUERY = 0x464, REGISTER = 0x465, UNREGISTER = 0x466;
const MessageOutcome SERVE = MessageOutcome::Serve, END = MessageOutcome::End;

INSTANTIATE_TEST_SUITE_P(
    Cases, RequestTest,
    ::testing::Values(
        RequestCase{"QueryFree", QUERY, {{OTHER, 4}}, {OTHER}, 5, "QUERY: CLIENT=100,5\n", SERVE,
                    3, 9600, {{OTHER, 4}}},
        RequestCase{"QueryHeldByLiveClient", QUERY, {{OTHER, 5}}, {OTHER}, 5,
                    "QUERY: CLIENT=100,5\n", SERVE, 0x10003, 9600, {{OTHER, 5}}},
        RequestCase{"QueryEndedHoldersDroppedEvenTheLast", QUERY, {{ENDED, 5}}, {}, 5,
                    "QUERY: CLIENT=100,5\n", SERVE, 3, 9600, {}},
        RequestCase{"QueryWideValueMatchesNothing", QUERY, {{OTHER, 5}}, {OTHER}, 0x105,
                    "QUERY: CLIENT=100,105\n", SERVE, 3, 9600, {{OTHER, 5}}},
        RequestCase{"RegisterRefusedIsAnsweredZero", REGISTER, {{OTHER, 5}}, {OTHER}, 5,
                    "Register: CLIENT=100,5\n", SERVE, 0, 0, {{OTHER, 5}}},
        RequestCase{"RegisterAcceptedIsAnsweredWithTheSettings", REGISTER, {{OTHER, 5}}, {OTHER},
                    6, "Register: CLIENT=100,6\n", SERVE, 3, 9600, {{OTHER, 5}, {CLIENT, 6}}},
        RequestCase{"UnregisterOnlyClient", UNREGISTER, {{CLIENT, 1}}, {}, 0,
                    "UnRegister: CLIENT=100,0\nNO CLIENT!\n", END, 3, 9600, {}},
        RequestCase{"UnregisterStrangerWhileOthersRemain", UNREGISTER, {{OTHER, 1}}, {}, 0,
                    "UnRegister: CLIENT=100,0\n", SERVE, 3, 9600, {{OTHER, 1}}},
        RequestCase{"UnregisterAnyoneOnAnEmptyTable", UNREGISTER, {}, {}, 0,
                    "UnRegister: CLIENT=100,0\nNO CLIENT!\n", END, 3, 9600, {}},
        RequestCase{"UnregisterOneOfTwoEntries", UNREGISTER, {{CLIENT, 1}, {CLIENT, 2}}, {}, 0,
                    "UnRegister: CLIENT=100,0\n", SERVE, 3, 9600, {{CLIENT, 2}}}),
    [](const ::testing::TestParamInfo<RequestCase>& param) { return std::string(param.param.name); });

// A send: the port's part (a failure, or a write cut short) and what must
// follow. The sender's buffer holds 1, 2, 3, ... and SendFlag is set.
struct SendCase {
    const char* name;
    uint32_t sender;
    uint32_t count;
    bool failWrite;
    int32_t writeLimit;  // what the port takes at most; -1 for all
    const char* log;
    int32_t written;     // bytes the port took; -1 when no write was made
    bool replied;
    uint32_t reply;      // both halves of the reply
    int32_t givenUpAt = -1;  // the write is given up at its bound after this many bytes
};

void PrintTo(const SendCase& c, std::ostream* os) { *os << c.name; }

class SendTest : public MessageProtocolTest, public ::testing::WithParamInterface<SendCase> {
protected:
    void SetUp() override
    {
        MessageProtocolTest::SetUp();
        for (int i = 0; i < 2048; ++i) {
            area->SendBuffer[i] = static_cast<uint8_t>(i + 1);
        }
        area->SendFlag = 1;
        SetTable({{CLIENT, 1}});
    }
};

TEST_P(SendTest, WritesRepliesWhatWentOutThenClearsTheFlag)
{
    const SendCase& c = GetParam();
    port.failWrite = c.failWrite;
    if (c.writeLimit >= 0) {
        port.writeLimits.push_back(c.writeLimit);
    }
    port.writeTimeouts.push_back(c.givenUpAt);
    EXPECT_EQ(c.log, Handle(WM_BROKER_SEND, c.sender, c.count));

    if (c.written < 0) {
        EXPECT_TRUE(port.writes.empty());
    } else {
        ASSERT_EQ(1u, port.writes.size());
        std::vector<uint8_t> expected;
        for (int32_t i = 0; i < c.written; ++i) {
            expected.push_back(static_cast<uint8_t>(i + 1));
        }
        EXPECT_EQ(expected, port.writes[0]);
    }
    if (c.replied) {
        ExpectOneReply(c.sender, WM_BROKER_SEND, c.reply, c.reply);
    } else {
        EXPECT_TRUE(platform.attempts.empty());
    }
    // The buffer is the client's again only once the broker is done with it:
    // the flag was still set when the bytes went out and when the reply went.
    const bool wrote = c.written >= 0 || c.failWrite;
    EXPECT_EQ(std::vector<int32_t>(wrote ? 1 : 0, 1), port.sendFlagAtWrite)
        << "SendFlag at the write";
    EXPECT_EQ(std::vector<int32_t>(c.replied ? 1 : 0, 1), platform.sendFlagAtAttempt)
        << "SendFlag at the reply";
    EXPECT_EQ(0, area->SendFlag);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SendTest,
    ::testing::Values(
        SendCase{"SixteenBytes", CLIENT, 16, false, -1, "Send: CLIENT=100,10\n", 16, true, 16},
        SendCase{"WholeBuffer", CLIENT, 2048, false, -1, "Send: CLIENT=100,800\n", 2048, true,
                 2048},
        SendCase{"WriteCutShortIsAnsweredWithItsPart", CLIENT, 2048, false, 1000,
                 "Send: CLIENT=100,800\n", 1000, true, 1000},
        SendCase{"WriteThatTakesNothingIsAnsweredZero", CLIENT, 16, false, 0,
                 "Send: CLIENT=100,10\n", 0, true, 0},
        // Nothing to send: the port is still handed its write of no bytes,
        // and the answer says nothing went out.
        SendCase{"CountZeroWritesNoBytesAndIsAnsweredZero", CLIENT, 0, false, -1,
                 "Send: CLIENT=100,0\n", 0, true, 0},
        SendCase{"FailedWriteIsLoggedAndAnsweredZero", CLIENT, 16, true, -1,
                 "Send: CLIENT=100,10\nPort Error=21 in WriteBytes, Message:The device is not "
                 "ready.\r\n",
                 -1, true, 0},
        SendCase{"CountOneTooMany", CLIENT, 2049, false, -1, "Send: CLIENT=100,801\n", -1, true,
                 0},
        SendCase{"CountLargestSigned", CLIENT, 0x7FFFFFFF, false, -1,
                 "Send: CLIENT=100,7FFFFFFF\n", -1, true, 0},
        SendCase{"CountNegative", CLIENT, 0x80000000, false, -1, "Send: CLIENT=100,80000000\n",
                 -1, true, 0},
        SendCase{"CountMinusOne", CLIENT, 0xFFFFFFFF, false, -1, "Send: CLIENT=100,FFFFFFFF\n",
                 -1, true, 0},
        SendCase{"StrangerIsIgnoredButTheFlagCleared", OTHER, 16, false, -1,
                 "Send: CLIENT=200,10\n", -1, false, 0},
        SendCase{"WriteGivenUpAtItsBoundIsLoggedAndAnsweredWithItsPart", CLIENT, 2048, false, -1,
                 "Send: CLIENT=100,800\nWrite timed out: 1536 of 2048 Bytes\n", 1536, true, 1536,
                 1536},
        SendCase{"WriteGivenUpWithNothingOutIsAnsweredZero", CLIENT, 16, false, -1,
                 "Send: CLIENT=100,10\nWrite timed out: 0 of 16 Bytes\n", 0, true, 0, 0}),
    [](const ::testing::TestParamInfo<SendCase>& param) { return std::string(param.param.name); });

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

// --stay: the last client's unregistration is logged and answered as ever,
// and the broker serves on, a new client included, until a quit.
TEST_F(MessageProtocolTest, AStayingBrokerOutlivesItsLastClientUntilAQuit)
{
    settings.stay = true;
    SetTable({{CLIENT, 1}});
    MessageOutcome outcome;
    EXPECT_EQ("UnRegister: CLIENT=100,0\nNO CLIENT!\n", Handle(UNREGISTER, CLIENT, 0, &outcome));
    EXPECT_EQ(SERVE, outcome);
    ExpectOneReply(CLIENT, UNREGISTER, 3, 9600);
    EXPECT_EQ(Table(), TableContents());

    EXPECT_EQ("Register: CLIENT=200,2\n", Handle(REGISTER, OTHER, 2, &outcome));
    EXPECT_EQ(Table({{OTHER, 2}}), TableContents());
    EXPECT_EQ("UnRegister: CLIENT=200,0\nNO CLIENT!\n", Handle(UNREGISTER, OTHER, 0, &outcome));
    EXPECT_EQ(SERVE, outcome);
    EXPECT_EQ("Quit: CLIENT=100,0\n", Handle(WM_BROKER_QUIT, CLIENT, 0, &outcome));
    EXPECT_EQ(END, outcome);
}

// The capability request is answered only in push mode or by a broker that
// publishes its status; to a broker in the default mode it is a number like
// any other it does not know.
TEST_F(MessageProtocolTest, CapabilityRequestIsAnsweredOnlyInPushModeOrWithStatus)
{
    MessageOutcome outcome;
    EXPECT_EQ("Message=1130, wParam=256, lParam=7\n", Handle(0x46A, CLIENT, 7, &outcome));
    EXPECT_EQ(MessageOutcome::Dispatch, outcome);
    EXPECT_TRUE(platform.attempts.empty());

    const struct {
        bool push;
        bool status;
        uint32_t bits;
    } answered[] = {{true, false, 1}, {false, true, 2}, {true, true, 3}};
    for (const auto& c : answered) {
        settings.push = c.push;
        settings.status = c.status;
        platform.attempts.clear();
        platform.posted.clear();
        EXPECT_EQ("Capabilities: CLIENT=100,7\n", Handle(0x46A, CLIENT, 7, &outcome));
        EXPECT_EQ(MessageOutcome::Serve, outcome);
        ExpectOneReply(CLIENT, 0x46A, c.bits, 0);
    }
}

// Beside that request, push mode changes nothing the protocol logs, answers
// or keeps: the same messages in both modes, from the same state, alike.
TEST_F(MessageProtocolTest, PushModeAnswersEveryOtherMessageAsTheDefaultMode)
{
    const BrokerMessage messages[] = {
        {0x464, CLIENT, 5},     {0x465, CLIENT, 5},       {0x465, OTHER, 5}, {0x464, OTHER, 5},
        {0x467, CLIENT, 16},    {0x467, OTHER, 16},       {0x468, CLIENT, 1}, {0xC0C0, 0, 0},
        {0x469, CLIENT, 2},     {0x500, CLIENT, 0xFFFFFFFF}, {0x46B, CLIENT, 0},
        {0x466, OTHER, 0},      {0x466, CLIENT, 0}};
    struct Run {
        std::string log;
        std::vector<MessageOutcome> outcomes;
        std::vector<PostedMessage> posted;
        std::vector<std::vector<uint8_t> > writes;
        Table table;
    } runs[2];
    for (int push = 0; push < 2; ++push) {
        settings.push = push == 1;
        SetTable({{ENDED, 9}});
        platform.alive = {CLIENT, OTHER};
        platform.posted.clear();
        port.writes.clear();
        for (const BrokerMessage& msg : messages) {
            MessageOutcome outcome;
            runs[push].log += Handle(msg.message, msg.wParam, msg.lParam, &outcome);
            runs[push].outcomes.push_back(outcome);
        }
        runs[push].posted = platform.posted;
        runs[push].writes = port.writes;
        runs[push].table = TableContents();
    }
    EXPECT_EQ(runs[0].log, runs[1].log);
    EXPECT_EQ(runs[0].outcomes, runs[1].outcomes);
    EXPECT_EQ(runs[0].posted, runs[1].posted);
    EXPECT_EQ(runs[0].writes, runs[1].writes);
    EXPECT_EQ(runs[0].table, runs[1].table);
    EXPECT_EQ(13u, runs[1].outcomes.size());
    EXPECT_NE(std::string::npos, runs[1].log.find("Message=1131, wParam=256, lParam=0\n"));
}

}  // namespace
