// Push mode's two policies: how long a write may take, and when what failed
// (a wake-up read, a port gone) is tried again.
#include "retry_backoff.h"
#include "write_bound.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

namespace {

struct BoundCase {
    int32_t count;
    int32_t baudRate;
    uint32_t expectedMs;
};

void PrintTo(const BoundCase& c, std::ostream* os)
{
    *os << c.count << " bytes at " << c.baudRate << " baud";
}

class WriteBoundTest : public ::testing::TestWithParam<BoundCase> {};

// Ten bits a byte, twice the wire time rounded up, plus 500 ms.
TEST_P(WriteBoundTest, TwiceTheWireTimePlusAnAllowance)
{
    EXPECT_EQ(GetParam().expectedMs, WriteBoundMs(GetParam().count, GetParam().baudRate));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriteBoundTest,
    ::testing::Values(BoundCase{2048, 9600, 4767},      // 4266.7 ms on the wire, twice
                      BoundCase{2048, 115200, 856},     // 355.6
                      BoundCase{1, 115200, 501},        // a fraction of a millisecond counts whole
                      BoundCase{1000, 110, 182319},     // the slowest standard rate
                      BoundCase{0, 9600, 500},          // nothing to send: the allowance alone
                      BoundCase{-5, 9600, 500},         // a negative count sends nothing
                      // Rates that make no sense are taken as 110 baud: long, but finite.
                      BoundCase{16, 0, 3410}, BoundCase{16, -300, 3410}, BoundCase{16, 1, 3410},
                      BoundCase{16, INT32_MIN, 3410}, BoundCase{2048, INT32_MAX, 501},
                      // Beyond any real write: the longest finite wait, never INFINITE.
                      BoundCase{INT32_MAX, 110, 0xFFFFFFFEu}));

TEST(RetryBackoff, EachFailureDoublesTheStepUpToOneSecond)
{
    RetryBackoff backoff;
    EXPECT_TRUE(backoff.MayTry(5000));
    EXPECT_EQ(0u, backoff.RemainingMs(5000));

    std::vector<uint32_t> steps;
    uint32_t now = 5000;
    for (int i = 0; i < 10; ++i) {
        const uint32_t step = backoff.Failed(now);
        steps.push_back(step);
        EXPECT_FALSE(backoff.MayTry(now));
        EXPECT_EQ(step, backoff.RemainingMs(now));
        EXPECT_FALSE(backoff.MayTry(now + step - 1)) << step;
        EXPECT_EQ(1u, backoff.RemainingMs(now + step - 1)) << step;
        EXPECT_TRUE(backoff.MayTry(now + step)) << step;
        now += step + 3;
    }
    EXPECT_EQ((std::vector<uint32_t>{10, 20, 40, 80, 160, 320, 640, 1000, 1000, 1000}), steps);
}

TEST(RetryBackoff, ASuccessStartsTheNextRunFromTheShortestStep)
{
    RetryBackoff backoff;
    backoff.Failed(0);
    backoff.Failed(10);
    EXPECT_EQ(40u, backoff.Failed(30));
    backoff.Succeeded();
    EXPECT_TRUE(backoff.MayTry(31));  // the step under way is over too
    EXPECT_EQ(10u, backoff.Failed(100));
    EXPECT_EQ(20u, backoff.Failed(110));
}

TEST(RetryBackoff, StepsAcrossTheTicksWrap)
{
    RetryBackoff backoff;
    EXPECT_EQ(10u, backoff.Failed(0xFFFFFFF8u));
    EXPECT_FALSE(backoff.MayTry(0xFFFFFFFFu));
    EXPECT_EQ(2u, backoff.RemainingMs(0u));
    EXPECT_FALSE(backoff.MayTry(1u));
    EXPECT_TRUE(backoff.MayTry(2u));

    // A step that is over stays over, even when the tick comes round to it again.
    EXPECT_EQ(20u, backoff.Failed(1000));
    EXPECT_TRUE(backoff.MayTry(1020));
    EXPECT_EQ(0u, backoff.RemainingMs(1005));
    EXPECT_TRUE(backoff.MayTry(1005));
}

}  // namespace
