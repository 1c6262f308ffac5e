#include "broker_fixture.h"
#include "client_table.h"
#include "port_poll.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

const uint32_t FIRST = 0x100, SECOND = 0x200;

class PortPollTest : public BrokerFixture {
protected:
    void SetUp() override
    {
        BrokerFixture::SetUp();
        SetTable({{FIRST, 1}, {SECOND, 2}});
    }

    void Arrive(size_t count)
    {
        for (size_t i = 0; i < count; ++i) {
            sent.push_back(static_cast<uint8_t>(i * 31 + i / 256));
        }
        port.incoming = sent;
    }

    std::string Poll()
    {
        ::testing::internal::CaptureStdout();
        PollPort(port);
        return ::testing::internal::GetCapturedStdout();
    }

    void ExpectInRing(int32_t start, size_t count)
    {
        for (size_t i = 0; i < count; ++i) {
            ASSERT_EQ(sent[i], area->RingData[(static_cast<size_t>(start) + i) % 409600]) << i;
        }
    }

    void ExpectAnnounced(uint32_t start, uint32_t count)
    {
        ASSERT_EQ(2u, platform.posted.size());
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(i == 0 ? FIRST : SECOND, platform.posted[i].threadId);
            EXPECT_EQ(WM_BROKER_DATA, platform.posted[i].message);
            EXPECT_EQ(start, platform.posted[i].wParam);
            EXPECT_EQ(count, platform.posted[i].lParam);
        }
    }

    std::vector<uint8_t> sent;
};

TEST_F(PortPollTest, ReadsABurstInChunksAndAnnouncesItOnce)
{
    area->WritePos = 400000;
    Arrive(25000);
    EXPECT_EQ("Read: 25000 Bytes(at 15400)\n", Poll());
    EXPECT_EQ((std::vector<int32_t>{10240, 10240, 4520}), port.readRequests);
    ExpectInRing(400000, 25000);
    EXPECT_EQ(15400, area->WritePos);
    ExpectAnnounced(400000, 25000);
}

// --quiet-reads: the same burst read, put in the ring and announced, with
// only its log line left out.
TEST_F(PortPollTest, QuietReadsLeaveOutTheReadLineAndNothingElse)
{
    SetReadLines(false);
    Arrive(25000);
    const std::string logged = Poll();
    SetReadLines(true);
    EXPECT_EQ("", logged);
    EXPECT_EQ((std::vector<int32_t>{10240, 10240, 4520}), port.readRequests);
    ExpectInRing(0, 25000);
    EXPECT_EQ(25000, area->WritePos);
    ExpectAnnounced(0, 25000);
}

TEST_F(PortPollTest, NothingWaitingDoesNothing)
{
    EXPECT_EQ("", Poll());
    EXPECT_TRUE(port.readRequests.empty());
    EXPECT_TRUE(platform.attempts.empty());
}

TEST_F(PortPollTest, ReadThatGetsNothingEndsThePollWithoutSpinning)
{
    Arrive(5000);
    port.readLimits = {0};
    EXPECT_EQ("", Poll());
    EXPECT_EQ(1u, port.readRequests.size());
    EXPECT_TRUE(platform.attempts.empty());

    port.readLimits = {100, 0};
    EXPECT_EQ("Read: 100 Bytes(at 100)\n", Poll());
    ExpectInRing(0, 100);
    ExpectAnnounced(0, 100);
}

TEST_F(PortPollTest, ReadThatClaimsMoreThanAskedIsDroppedAndEndsThePoll)
{
    // A full piece whose read claims one byte more than the buffer holds:
    // nothing of it may reach the ring or the clients.
    Arrive(20000);
    port.readClaims = {10241};
    EXPECT_EQ("", Poll());
    EXPECT_EQ((std::vector<int32_t>{10240}), port.readRequests);
    EXPECT_EQ(0, area->WritePos);
    EXPECT_EQ(std::vector<uint8_t>(10240, 0),
              std::vector<uint8_t>(area->RingData, area->RingData + 10240));
    EXPECT_TRUE(platform.attempts.empty());

    // After a good piece, the bad one is dropped and the good one announced.
    sent.clear();
    Arrive(15000);
    port.readRequests.clear();
    port.readClaims = {10240, 4761};
    EXPECT_EQ("Read: 10240 Bytes(at 10240)\n", Poll());
    EXPECT_EQ((std::vector<int32_t>{10240, 4760}), port.readRequests);
    ExpectInRing(0, 10240);
    EXPECT_EQ(0, area->RingData[10240]);
    ExpectAnnounced(0, 10240);
}

TEST_F(PortPollTest, PortFailuresAreLoggedAndWhatWasReadIsAnnounced)
{
    Arrive(15000);
    port.failBytesWaiting = true;
    EXPECT_EQ("Port Error=21 in ClearErrors, Message:The device is not ready.\r\n", Poll());
    EXPECT_TRUE(port.readRequests.empty());

    port.failBytesWaiting = false;
    port.failReadAfter = 1;
    port.failure.text = "";
    EXPECT_EQ("Port Error=21 in ReadBytes, Message:\nRead: 10240 Bytes(at 10240)\n", Poll());
    ExpectInRing(0, 10240);
    ExpectAnnounced(0, 10240);
}

TEST_F(PortPollTest, CorruptWritePosStartsTheBurstAtZero)
{
    area->WritePos = -7;
    Arrive(10);
    EXPECT_EQ("Read: 10 Bytes(at 10)\n", Poll());
    ExpectInRing(0, 10);
    ExpectAnnounced(0, 10);
}

}  // namespace
