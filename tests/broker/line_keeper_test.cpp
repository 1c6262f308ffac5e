// The keeper of a push-mode line: a failure is only a loss when asking the
// port for its errors fails too; a lost line is closed, logged once and
// answered with nothing while down; an attempt to open it again logs nothing
// unless the line is back, and then serves it again. How often it is tried
// is push mode's (push_mode_test.cpp).
#include "fake_push_port.h"
#include "line_keeper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class LineKeeperTest : public ::testing::Test {
protected:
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
        port.link.failBytesWaiting = true;
    }

    FakeSerialLink link;  // what the broker reads and writes through
    FakePushPort port;    // the port under it, asked for its errors
    std::vector<bool> changes;
    LineKeeper keeper{link, port, "COM3", [this](bool up) { changes.push_back(up); }};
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
    EXPECT_EQ(0, port.closes);

    // A wake-up read that failed: the check alone acknowledges the line's error.
    EXPECT_TRUE(keeper.CheckLine());
    EXPECT_TRUE(keeper.Up());
    EXPECT_TRUE(changes.empty());
}

TEST_F(LineKeeperTest, ALostLineIsClosedOnceAndAnsweredWithNothing)
{
    PullTheLine();
    int32_t waiting = -1;
    PortError error;
    const std::string log = Logged([&]() { EXPECT_FALSE(keeper.BytesWaiting(waiting, error)); });
    EXPECT_EQ("Port lost: COM3\n", log);
    EXPECT_FALSE(keeper.Up());
    EXPECT_EQ(1, port.closes);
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
    EXPECT_EQ(1, port.closes);
    EXPECT_EQ(std::vector<bool>({false}), changes);
}

TEST_F(LineKeeperTest, AnAttemptLogsNothingUntilTheLineIsBackAndThenServesIt)
{
    PullTheLine();
    Logged([&]() { keeper.CheckLine(); });
    ASSERT_FALSE(keeper.Up());

    EXPECT_EQ("", Logged([&]() { EXPECT_FALSE(keeper.Reopen()); }));
    EXPECT_FALSE(keeper.Up());
    EXPECT_EQ(1, port.reopenAttempts);
    EXPECT_EQ(std::vector<bool>({false}), changes);

    port.reopens = true;
    link.failBytesWaiting = link.failWrite = port.link.failBytesWaiting = false;
    EXPECT_EQ("Port back: COM3\n", Logged([&]() { EXPECT_TRUE(keeper.Reopen()); }));
    EXPECT_TRUE(keeper.Up());
    EXPECT_EQ(std::vector<bool>({false, true}), changes);
    EXPECT_TRUE(keeper.Reopen()) << "up: nothing to do";
    EXPECT_EQ(2, port.reopenAttempts);

    // Served again through the link, and lost again the same way.
    const uint8_t bytes[] = {7};
    int32_t written = 0;
    bool timedOut = false;
    PortError error;
    EXPECT_TRUE(keeper.Write(bytes, 1, written, timedOut, error));
    EXPECT_EQ(1, written);
    PullTheLine();
    EXPECT_EQ("Port lost: COM3\n", Logged([&]() { keeper.CheckLine(); }));
    EXPECT_EQ(2, port.closes);
    EXPECT_EQ(std::vector<bool>({false, true, false}), changes);
}

}  // namespace
