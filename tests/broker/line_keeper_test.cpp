// The keeper of a push-mode line: a failure is only a loss when asking the
// port for its errors fails too; a lost line is closed, logged once, answered
// with nothing while down, tried again on a back-off of at most one attempt a
// second, and served again once it is fully set up.
#include "fake_serial_link.h"
#include "line_keeper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class FakeReopener : public PortReopener {
public:
    int closes = 0;
    std::vector<uint32_t> attemptsAt;
    bool succeeds = false;
    const uint32_t* clock = nullptr;

    void Close() override { ++closes; }
    bool Reopen() override
    {
        attemptsAt.push_back(*clock);
        return succeeds;
    }
};

class LineKeeperTest : public ::testing::Test {
protected:
    void SetUp() override { reopener.clock = &nowMs; }

    // Runs call and returns what it logged.
    template <typename Call>
    std::string Logged(Call call)
    {
        ::testing::internal::CaptureStdout();
        call();
        return ::testing::internal::GetCapturedStdout();
    }

    // The line fails as a line that went away does: every call fails.
    void PullTheLine()
    {
        link.failBytesWaiting = true;
        link.failWrite = true;
        port.failBytesWaiting = true;
    }

    uint32_t nowMs = 5000;
    FakeSerialLink link;  // what the broker reads and writes through
    FakeSerialLink port;  // the plain port, asked for its errors
    FakeReopener reopener;
    std::vector<bool> changes;
    LineKeeper keeper{link, port, reopener, [this]() { return nowMs; }, "COM3",
                      [this](bool up) { changes.push_back(up); }};
};

TEST_F(LineKeeperTest, AFailureWhoseErrorsCanBeReadIsNoLoss)
{
    link.failWrite = true;
    int32_t written = -1;
    bool timedOut = true;
    PortError error;
    const uint8_t bytes[] = {1, 2, 3};
    const std::string log = Logged([&]() { EXPECT_FALSE(keeper.Write(bytes, 3, written, timedOut, error)); });
    EXPECT_EQ(21u, error.code) << "the failure itself goes to the caller, who logs it";
    EXPECT_EQ("", log);
    EXPECT_TRUE(keeper.Up());
    EXPECT_EQ(0, reopener.closes);

    // A wake-up read that failed: the check alone acknowledges the line's error.
    EXPECT_TRUE(keeper.CheckLine());
    EXPECT_TRUE(keeper.Up());
}

TEST_F(LineKeeperTest, ALostLineIsClosedOnceAndAnsweredWithNothing)
{
    PullTheLine();
    int32_t waiting = -1;
    PortError error;
    const std::string log = Logged([&]() { EXPECT_FALSE(keeper.BytesWaiting(waiting, error)); });
    EXPECT_EQ("Port lost: COM3\n", log);
    EXPECT_FALSE(keeper.Up());
    EXPECT_EQ(1, reopener.closes);
    EXPECT_EQ(std::vector<bool>({false}), changes);

    // While down nothing reaches the port, nothing is logged, and nothing waits.
    link.incoming = {'x'};
    link.failBytesWaiting = false;
    const uint8_t bytes[] = {1, 2, 3};
    int32_t written = -1, got = -1;
    bool timedOut = true;
    uint8_t buffer[8];
    const std::string downLog = Logged([&]() {
        EXPECT_TRUE(keeper.BytesWaiting(waiting, error));
        EXPECT_TRUE(keeper.Write(bytes, 3, written, timedOut, error));
        EXPECT_TRUE(keeper.Read(buffer, 8, got, error));
        EXPECT_FALSE(keeper.CheckLine());
    });
    EXPECT_EQ("", downLog);
    EXPECT_EQ(0, waiting);
    EXPECT_EQ(0, written);
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(0, got);
    EXPECT_TRUE(link.writes.empty());
    EXPECT_TRUE(link.readRequests.empty());
    EXPECT_EQ(1, reopener.closes);
    EXPECT_EQ(1u, keeper.TimesLost());
}

TEST_F(LineKeeperTest, AGoneLineIsTriedAtMostOnceASecondAndServedOnceBack)
{
    PullTheLine();
    ::testing::internal::CaptureStdout();
    keeper.CheckLine();
    ::testing::internal::GetCapturedStdout();
    ASSERT_FALSE(keeper.Up());

    // Thirty seconds gone, the loop asking every millisecond it may.
    const uint32_t lostAt = nowMs;
    const std::string log = Logged([&]() {
        for (; nowMs - lostAt < 30000; ++nowMs) {
            if (keeper.RemainingMs() == 0) {
                keeper.TryReopen();
            }
        }
    });
    EXPECT_EQ("", log) << "no line per attempt";
    ASSERT_GE(reopener.attemptsAt.size(), 2u);
    for (size_t i = 1; i < reopener.attemptsAt.size(); ++i) {
        EXPECT_GE(reopener.attemptsAt[i] - reopener.attemptsAt[i - 1], 10u);
    }
    // Backed off to its limit: an attempt a second, no more.
    const size_t last = reopener.attemptsAt.size() - 1;
    EXPECT_EQ(1000u, reopener.attemptsAt[last] - reopener.attemptsAt[last - 1]);
    EXPECT_LE(reopener.attemptsAt.size(), 40u);
    EXPECT_FALSE(keeper.TryReopen()) << "not due again yet";

    reopener.succeeds = true;
    link.failBytesWaiting = link.failWrite = port.failBytesWaiting = false;
    nowMs += keeper.RemainingMs();
    const std::string backLog = Logged([&]() { EXPECT_TRUE(keeper.TryReopen()); });
    EXPECT_EQ("Port back: COM3\n", backLog);
    EXPECT_TRUE(keeper.Up());
    EXPECT_EQ(std::vector<bool>({false, true}), changes);
    EXPECT_EQ(1u, keeper.TimesBack());

    // Served again through the link, and lost again the same way.
    const uint8_t bytes[] = {7};
    int32_t written = 0;
    bool timedOut = false;
    PortError error;
    EXPECT_TRUE(keeper.Write(bytes, 1, written, timedOut, error));
    EXPECT_EQ(1, written);
    PullTheLine();
    EXPECT_EQ("Port lost: COM3\n", Logged([&]() { keeper.CheckLine(); }));
    EXPECT_EQ(2u, keeper.TimesLost());
    EXPECT_EQ(2, reopener.closes);
}

}  // namespace
