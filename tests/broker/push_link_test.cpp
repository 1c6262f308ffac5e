// The push-mode link under the unchanged poll: the byte the arrival watch took
// goes into the ring first, the port is counted only once the read is
// settled, a quiet watch is left pending, and a failing one is logged once.
#include "broker_fixture.h"
#include "client_table.h"
#include "fake_push_port.h"
#include "port_poll.h"
#include "push_link.h"

#include <string>
#include <vector>

namespace {

const uint32_t FIRST = 0x100, SECOND = 0x200;

typedef FakeWatch::State State;
typedef FakeWatch::WhenSettled WhenSettled;

struct PushCase {
    const char* name;
    State state;
    WhenSettled whenSettled;
    bool endedWithByte;   // an ended read: took 'A', or nothing
    const char* waiting;  // what the port holds besides
    const char* ring;     // the burst as it must reach the ring
    std::vector<int32_t> portReads;  // counts asked of the port itself
    std::vector<uint32_t> settleWaits;
    WatchNews news;
    bool armedAfter;
};

void PrintTo(const PushCase& c, std::ostream* os) { *os << c.name; }

class PushLinkTest : public BrokerFixture, public ::testing::WithParamInterface<PushCase> {
protected:
    void SetUp() override
    {
        BrokerFixture::SetUp();
        SetTable({{FIRST, 1}, {SECOND, 2}});
    }

    std::string Poll()
    {
        ::testing::internal::CaptureStdout();
        PollPort(link);
        return ::testing::internal::GetCapturedStdout();
    }

    int32_t PollPortQuietly()
    {
        ::testing::internal::CaptureStdout();
        const int32_t moved = PollPort(link);
        ::testing::internal::GetCapturedStdout();
        return moved;
    }

    std::string Ring(size_t count) const
    {
        return std::string(area->RingData, area->RingData + count);
    }

    FakeWatch watch{port};
    PushLink link{port, watch};
};

TEST_P(PushLinkTest, PollsThroughTheWatchInArrivalOrder)
{
    const PushCase& c = GetParam();
    watch.state = c.state;
    watch.whenSettled = c.whenSettled;
    watch.endedWithByte = c.endedWithByte;
    watch.byte = 'A';
    port.incoming.assign(c.waiting, c.waiting + std::string(c.waiting).size());

    const std::string burst = c.ring;
    const std::string log = Poll();
    if (burst.empty()) {
        EXPECT_EQ("", log);
        EXPECT_TRUE(platform.attempts.empty());
    } else {
        EXPECT_EQ("Read: " + std::to_string(burst.size()) + " Bytes(at " +
                      std::to_string(burst.size()) + ")\n",
                  log);
        EXPECT_EQ(burst, Ring(burst.size()));
        ASSERT_EQ(2u, platform.posted.size());
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ((PostedMessage{i == 0 ? FIRST : SECOND, WM_BROKER_DATA, 0,
                                     static_cast<uint32_t>(burst.size())}),
                      platform.posted[i]);
        }
    }
    EXPECT_EQ(c.portReads, port.readRequests);
    EXPECT_EQ(c.settleWaits, watch.settleWaits);
    EXPECT_EQ(c.news, link.TakeNews());
    EXPECT_EQ(WatchNews::None, link.TakeNews());
    EXPECT_EQ(c.armedAfter, link.Armed());
}

const WhenSettled TAKES = WhenSettled::TakesFirst, CANCELLED = WhenSettled::Cancelled;

INSTANTIATE_TEST_SUITE_P(
    Cases, PushLinkTest,
    ::testing::Values(
        PushCase{"EndedByteComesFirst", State::Ended, TAKES, true, "BCD", "ABCD", {3}, {0},
                 WatchNews::Byte, false},
        PushCase{"EndedByteAloneIsABurst", State::Ended, TAKES, true, "", "A", {}, {0},
                 WatchNews::Byte, false},
        // The pending read takes the first of the bytes counted: counted
        // again after it, the rest is asked of the port and no more (a
        // read of a byte that is not there would wait for the next).
        PushCase{"PendingWithBytesWaitingTakesTheFirst", State::Pending, TAKES, true, "XYZ",
                 "XYZ", {2}, {100}, WatchNews::Byte, false},
        PushCase{"PendingWithOneByteWaitingTakesIt", State::Pending, TAKES, true, "X", "X", {},
                 {100}, WatchNews::Byte, false},
        PushCase{"PendingCancelledLeavesThePortItsBytes", State::Pending, CANCELLED, true, "XYZ",
                 "XYZ", {3}, {100}, WatchNews::None, false},
        PushCase{"PendingAndQuietIsLeftPending", State::Pending, TAKES, true, "", "", {}, {},
                 WatchNews::None, true},
        PushCase{"EndedWithoutAByteIsAFailureAndThePortIsRead", State::Ended, TAKES, false, "XY",
                 "XY", {2}, {0}, WatchNews::Failed, false},
        PushCase{"UnarmedReadsThePortAlone", State::Unarmed, TAKES, true, "XY", "XY", {2}, {},
                 WatchNews::None, false}),
    [](const ::testing::TestParamInfo<PushCase>& param) { return std::string(param.param.name); });

// Past one read's piece: the byte in hand still goes first, alone, and the
// port is asked for the rest in pieces.
TEST_F(PushLinkTest, LongBurstBehindTheByte)
{
    watch.state = State::Ended;
    watch.byte = 0xA5;
    for (int i = 0; i < 15000; ++i) {
        port.incoming.push_back(static_cast<uint8_t>(i * 7));
    }
    const std::vector<uint8_t> waiting = port.incoming;
    EXPECT_EQ("Read: 15001 Bytes(at 15001)\n", Poll());
    EXPECT_EQ((std::vector<int32_t>{10240, 4760}), port.readRequests);
    EXPECT_EQ(0xA5, area->RingData[0]);
    EXPECT_EQ(waiting, std::vector<uint8_t>(area->RingData + 1, area->RingData + 15001));
}

TEST_F(PushLinkTest, FailedReadIsLoggedOnceAndNothingIsReadUntilTheNextPoll)
{
    // A line that has gone: the read ends with an error, and the port's count
    // would fail too. One line only.
    watch.state = State::Ended;
    watch.endedWithError = true;
    port.incoming = {'X', 'Y'};
    port.failBytesWaiting = true;
    EXPECT_EQ("Port Error=109 in SettleWatch, Message:The pipe has been ended.\r\n", Poll());
    EXPECT_TRUE(port.readRequests.empty());
    EXPECT_TRUE(platform.attempts.empty());
    EXPECT_EQ(WatchNews::Failed, link.TakeNews());
    EXPECT_FALSE(link.Armed());

    // The next poll, the watch unarmed, counts as the default link does.
    EXPECT_EQ("Port Error=21 in ClearErrors, Message:The device is not ready.\r\n", Poll());
    port.failBytesWaiting = false;
    EXPECT_EQ("Read: 2 Bytes(at 2)\n", Poll());
    EXPECT_EQ("XY", Ring(2));
}

// A read that ended with a line error is acknowledged (the port asked for its
// errors) before the watch is armed again: a driver that aborts reads on an
// error would otherwise refuse every arming, and nothing would be read until
// a client happened to post a message.
TEST_F(PushLinkTest, ALineErrorIsAcknowledgedBeforeTheWatchIsArmedAgain)
{
    watch.state = State::Ended;
    watch.endedWithError = true;
    watch.refusesUntilAcknowledged = true;
    port.incoming = {'X'};
    EXPECT_EQ("Port Error=109 in SettleWatch, Message:The pipe has been ended.\r\n", Poll());
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(link.Arm());
    EXPECT_EQ("", ::testing::internal::GetCapturedStdout());
}

TEST_F(PushLinkTest, ByteInHandGoesOutWhenTheCountFails)
{
    watch.state = State::Ended;
    watch.byte = 'A';
    port.failBytesWaiting = true;
    EXPECT_EQ("Port Error=21 in ClearErrors, Message:The device is not ready.\r\n"
              "Read: 1 Bytes(at 1)\n",
              Poll());
    EXPECT_EQ("A", Ring(1));
    EXPECT_EQ(WatchNews::Byte, link.TakeNews());

    // Pending, with the count failing: logged as the poll logs it, the read left alone.
    ASSERT_TRUE(link.Arm());
    EXPECT_EQ("Port Error=21 in ClearErrors, Message:The device is not ready.\r\n", Poll());
    EXPECT_EQ(1u, watch.settleWaits.size());
    EXPECT_TRUE(link.Armed());
}

TEST_F(PushLinkTest, ArmingFailureIsLogged)
{
    watch.armFails = true;
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(link.Arm());
    EXPECT_EQ("Port Error=109 in ArmWatch, Message:The pipe has been ended.\r\n",
              ::testing::internal::GetCapturedStdout());
    EXPECT_FALSE(link.Armed());

    watch.armFails = false;
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(link.Arm());
    EXPECT_EQ("", ::testing::internal::GetCapturedStdout());
    EXPECT_TRUE(link.Armed());
}

// Under a stream the next poll runs without arming the watch, but only while
// the poll before moved bytes and more wait: a quiet line, or a port whose
// count stays up while its reads fail, sends the broker back to waiting.
TEST_F(PushLinkTest, ReadsOnOnlyWhileAPollMovedBytesAndMoreWait)
{
    watch.state = State::Ended;
    watch.byte = 'A';
    port.incoming = {'B', 'C'};
    const int32_t moved = PollPortQuietly();
    EXPECT_EQ(3, moved);
    EXPECT_FALSE(link.ReadOn(moved)) << "nothing waits";

    port.incoming = {'D'};
    EXPECT_TRUE(link.ReadOn(moved));
    EXPECT_FALSE(link.ReadOn(0)) << "the poll before moved nothing";

    port.readLimits = {0};
    EXPECT_EQ(0, PollPortQuietly()) << "a count that lies";
    EXPECT_FALSE(link.ReadOn(0));

    port.failBytesWaiting = true;
    EXPECT_FALSE(link.ReadOn(moved)) << "a count that fails";
    port.failBytesWaiting = false;

    ASSERT_TRUE(link.Arm());
    EXPECT_FALSE(link.ReadOn(moved)) << "the watch is pending: its read takes the next byte";
    EXPECT_EQ("ABC", Ring(3));
}

// Woken by the watch, the broker tells the link so: the poll then takes the
// read's result without asking again whether it ended, whatever it brought,
// and a line lost under the pending read is logged and acknowledged as when
// the poll finds it by looking.
TEST_F(PushLinkTest, AWakeByTheWatchIsTakenWithoutAnotherLook)
{
    struct WakeCase {
        const char* name;
        bool endedWithByte, endedWithError;
        std::string log;
        const char* ring;
        WatchNews news;
    };
    const WakeCase cases[] = {
        {"a byte and more behind it", true, false, "Read: 3 Bytes(at 3)\n", "ABC", WatchNews::Byte},
        {"no byte", false, false, "Read: 2 Bytes(at 5)\n", "BC", WatchNews::Failed},
        {"a line lost", false, true, "Port Error=109 in SettleWatch, Message:The pipe has been ended.\r\n",
         "", WatchNews::Failed},
    };
    size_t ringAt = 0;
    for (const WakeCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(link.Arm());
        watch.state = State::Ended;
        watch.endedWithByte = c.endedWithByte;
        watch.endedWithError = c.endedWithError;
        watch.byte = 'A';
        port.incoming = {'B', 'C'};
        watch.endedLooks = watch.collects = 0;
        const int countsBefore = port.bytesWaitingCalls;

        link.WatchEnded();
        EXPECT_EQ(c.log, Poll());
        EXPECT_EQ(0, watch.endedLooks);
        EXPECT_EQ(1, watch.collects);
        EXPECT_EQ(std::string(c.ring), Ring(ringAt + std::string(c.ring).size()).substr(ringAt));
        ringAt += std::string(c.ring).size();
        EXPECT_EQ(c.news, link.TakeNews());
        EXPECT_FALSE(link.Armed());
        // The lost line's error is acknowledged by asking the port for its errors.
        EXPECT_LE(countsBefore + 1, port.bytesWaitingCalls);
        watch.endedWithError = false;
        port.incoming.clear();
    }
}

// What the wait said holds for the read it saw end, not for the next one: a
// read armed after it, still pending, is looked at and left pending.
TEST_F(PushLinkTest, AWakeSaysNothingOfTheNextRead)
{
    link.WatchEnded();  // nothing armed: nothing known
    ASSERT_TRUE(link.Arm());
    EXPECT_EQ("", Poll());
    EXPECT_TRUE(link.Armed());
    EXPECT_EQ(0, watch.collects);

    watch.state = State::Ended;
    watch.byte = 'A';
    link.WatchEnded();
    EXPECT_EQ("Read: 1 Bytes(at 1)\n", Poll());
    ASSERT_TRUE(link.Arm());
    watch.endedLooks = 0;
    EXPECT_EQ("", Poll());
    EXPECT_EQ(1, watch.endedLooks);
    EXPECT_EQ(1, watch.collects);
    EXPECT_TRUE(link.Armed());
}

TEST_F(PushLinkTest, WritesGoToThePort)
{
    const uint8_t bytes[] = {1, 2, 3};
    int32_t written = -1;
    bool timedOut = true;
    PortError error;
    port.writeTimeouts = {2};
    ASSERT_TRUE(link.Write(bytes, 3, written, timedOut, error));
    EXPECT_EQ(2, written);
    EXPECT_TRUE(timedOut);
    EXPECT_EQ((std::vector<std::vector<uint8_t> >{{1, 2}}), port.writes);
}

}  // namespace
