#include "ring_reader.h"
#include "shared_port_area.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

// The ring as clients know it: 409600 bytes, and the broker reads at most
// 10240 bytes at a time, so an append may be under way that far past WritePos.
const int32_t RING = 409600;

uint8_t RingByte(int64_t offset)
{
    return static_cast<uint8_t>(offset * 7 + 3);
}

std::vector<uint8_t> PatternRing()
{
    std::vector<uint8_t> ring(RING);
    for (int32_t i = 0; i < RING; ++i) {
        ring[static_cast<size_t>(i)] = RingByte(i);
    }
    return ring;
}

// A case's description as a test name.
std::string TestName(const char* description)
{
    std::string name;
    for (const char* p = description; *p != '\0'; ++p) {
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    }
    return name;
}

struct FirstReadCase {
    const char* name;
    std::vector<std::pair<int32_t, int32_t> > announced;  // (start, count) in order
    int32_t writePosAfterCopy;
    int64_t lost;  // of the first burst
};

// Where the broker has written this far past the start of a burst at 0, the
// first byte of the burst may already be under an append in progress: a ring
// less one read.
const int32_t EDGE = 399360;

const FirstReadCase FIRST_READ_CASES[] = {
    {"caught up", {{100, 50}}, 150, 0},
    {"across the wrap", {{409590, 30}}, 20, 0},
    {"later bursts up to the edge", {{0, 1000}, {1000, EDGE - 1000}}, EDGE, 0},
    {"later bursts one past the edge", {{0, 1000}, {1000, EDGE - 999}}, EDGE + 1, 1},
    {"later bursts past the whole burst", {{0, 1000}, {1000, EDGE}}, EDGE + 1000, 1000},
    {"torn: unannounced writes during the copy", {{0, 1000}}, EDGE + 300, 300},
    {"a lapped ring counts whole laps", {{0, 1000}, {1000, 409600}, {1000, 5}}, 1005, 1000},
    {"gap from an undelivered notice", {{0, 1000}, {EDGE, 10}}, EDGE + 10, 10},
    {"scribbled WritePos counts as 0", {{409500, 100}}, -5, 0},
    // Its first 20 bytes were overwritten by its own end, and the next 10240
    // may be under the append after it.
    {"a burst longer than the ring", {{10, 409620}}, 30, 10260},
};

void PrintTo(const FirstReadCase& c, std::ostream* out)
{
    *out << c.name;
}

// A reader told of the bursts, (start, count), in order.
RingReader ReaderTold(const std::vector<std::pair<int32_t, int32_t> >& announced)
{
    RingReader reader;
    for (const auto& burst : announced) {
        reader.Announce(burst.first, burst.second);
    }
    return reader;
}

// The burst's bytes are the pattern ring's, from its first byte not lost on.
void ExpectRingBytes(const RingBurst& burst)
{
    ASSERT_EQ(static_cast<size_t>(burst.count - burst.lost), burst.bytes.size());
    for (size_t i = 0; i < burst.bytes.size(); ++i) {
        const int64_t offset = (burst.start + burst.lost + static_cast<int64_t>(i)) % RING;
        ASSERT_EQ(RingByte(offset), burst.bytes[i]) << "byte " << i;
    }
}

class FirstRead : public ::testing::TestWithParam<FirstReadCase> {};

TEST_P(FirstRead, HandsOutOnlyIntactTail)
{
    const FirstReadCase& c = GetParam();
    const std::vector<uint8_t> ring = PatternRing();
    RingReader reader = ReaderTold(c.announced);
    ASSERT_TRUE(reader.HasPending());
    const RingBurst burst = reader.ReadNext(ring.data(), [&c]() { return c.writePosAfterCopy; });

    const auto first = c.announced.front();
    EXPECT_EQ(first.first, burst.start);
    EXPECT_EQ(first.second, burst.count);
    EXPECT_EQ(c.lost, burst.lost);
    ExpectRingBytes(burst);
}

INSTANTIATE_TEST_SUITE_P(Cases, FirstRead, ::testing::ValuesIn(FIRST_READ_CASES),
                         [](const ::testing::TestParamInfo<FirstReadCase>& param) {
                             return TestName(param.param.name);
                         });

TEST(RingReader, IgnoresEmptyAndRepeatedNotices)
{
    const std::vector<uint8_t> ring = PatternRing();
    RingReader reader;
    reader.Announce(100, 0);
    reader.Announce(-1, 5);
    EXPECT_FALSE(reader.HasPending());

    // A client standing twice in the broker's table hears of each burst twice.
    reader.Announce(100, 50);
    reader.Announce(100, 50);
    reader.Announce(150, 50);
    reader.Announce(150, 50);
    auto writePos = []() { return 200; };
    EXPECT_EQ(0, reader.ReadNext(ring.data(), writePos).streamOffset);
    EXPECT_EQ(50, reader.ReadNext(ring.data(), writePos).streamOffset);
    EXPECT_FALSE(reader.HasPending());
}

TEST(RingReader, ResetStartsTheStreamAgain)
{
    const std::vector<uint8_t> ring = PatternRing();
    RingReader reader;
    reader.Announce(0, 10);
    reader.Reset();
    EXPECT_FALSE(reader.HasPending());
    reader.Announce(5000, 10);
    const RingBurst burst = reader.ReadNext(ring.data(), []() { return 5010; });
    EXPECT_EQ(0, burst.streamOffset);
    EXPECT_EQ(0, burst.lost);
    EXPECT_FALSE(burst.unannounced);
    EXPECT_FALSE(reader.HasPending());  // nothing of the stream before the reset
}

// Notices that never came: the bytes between two bursts that do not meet are
// handed out as a burst of their own, or counted lost where overwritten.
struct Handed {
    int32_t start;
    int32_t count;
    int64_t streamOffset;
    int64_t lost;
    bool unannounced;
};

struct GapCase {
    const char* name;
    std::vector<std::pair<int32_t, int32_t> > announced;  // (start, count) in order
    int32_t writePosAfterCopy;
    std::vector<Handed> handed;
};

void PrintTo(const GapCase& c, std::ostream* out)
{
    *out << c.name;
}

const GapCase GAP_CASES[] = {
    {"a missed notice",
     {{100, 50}, {300, 20}},
     320,
     {{100, 50, 0, 0, false}, {150, 150, 50, 0, true}, {300, 20, 200, 0, false}}},
    {"several missed across the wrap",
     {{409500, 50}, {100, 10}},
     110,
     {{409500, 50, 0, 0, false}, {409550, 150, 50, 0, true}, {100, 10, 200, 0, false}}},
    // A client standing twice in the table hears of each burst twice.
    {"repeats around a gap",
     {{100, 50}, {100, 50}, {300, 20}, {300, 20}},
     320,
     {{100, 50, 0, 0, false}, {150, 150, 50, 0, true}, {300, 20, 200, 0, false}}},
    // The broker went on for nearly a ring while this client heard nothing:
    // the head of the gap is under the append that may follow WritePos.
    {"a gap the ring has partly overwritten",
     {{0, 1000}, {EDGE + 5000, 10}},
     EDGE + 5010,
     {{0, 1000, 0, 1000, false}, {1000, EDGE + 4000, 1000, 4010, true},
      {EDGE + 5000, 10, EDGE + 5000, 0, false}}},
};

class Gaps : public ::testing::TestWithParam<GapCase> {};

TEST_P(Gaps, AreHandedOutAsFarAsTheRingStillHoldsThem)
{
    const GapCase& c = GetParam();
    const std::vector<uint8_t> ring = PatternRing();
    RingReader reader = ReaderTold(c.announced);
    for (const Handed& expected : c.handed) {
        ASSERT_TRUE(reader.HasPending());
        const RingBurst burst = reader.ReadNext(ring.data(), [&c]() { return c.writePosAfterCopy; });
        EXPECT_EQ(expected.start, burst.start);
        EXPECT_EQ(expected.count, burst.count);
        EXPECT_EQ(expected.streamOffset, burst.streamOffset);
        EXPECT_EQ(expected.lost, burst.lost);
        EXPECT_EQ(expected.unannounced, burst.unannounced);
        ExpectRingBytes(burst);
    }
    EXPECT_FALSE(reader.HasPending());
}

INSTANTIATE_TEST_SUITE_P(Cases, Gaps, ::testing::ValuesIn(GAP_CASES),
                         [](const ::testing::TestParamInfo<GapCase>& param) {
                             return TestName(param.param.name);
                         });

// The broker's own append fills the ring while the client reads nothing; when
// it reads at last, every byte handed out is the byte that was sent there, and
// the bytes reported lost are exactly those it could not vouch for.
struct BacklogCase {
    const char* name;
    int32_t writePos;  // where the broker's WritePos stands before the first burst
    int64_t total;     // bytes appended before the client reads
    int32_t burstSize;
    int64_t lost;
    int missEvery;     // every so many notices never reach the client (0: none); never the first or last
};

void PrintTo(const BacklogCase& c, std::ostream* out)
{
    *out << c.name;
}

const BacklogCase BACKLOG_CASES[] = {
    {"a ring less one read loses nothing", 0, 399360, 1000, 0, 0},
    {"one byte more loses that byte", 0, 399361, 1000, 1, 0},
    // A long-running broker is anywhere in the ring.
    {"an overrun from near the wrap", 408823, 450000, 4095, 50640, 0},
    // Missed notices cost no byte that the ring still holds.
    {"missed notices lose nothing more", 0, 399361, 1000, 1, 3},
    {"missed notices in an overrun", 408823, 450000, 4095, 50640, 2},
};

class Backlog : public ::testing::TestWithParam<BacklogCase> {
protected:
    void SetUp() override
    {
        area.reset(new SharedPortArea());
        g_sharedArea = area.get();
    }
    void TearDown() override { g_sharedArea = nullptr; }

    static uint8_t StreamByte(int64_t offset) { return static_cast<uint8_t>(offset * 13 + offset / 251); }

    // Appends total bytes in bursts of burstSize, announcing each to reader
    // but every missEvery-th, bar the first and the last.
    void Receive(RingReader& reader, int64_t total, int32_t burstSize, int missEvery = 0)
    {
        std::vector<uint8_t> chunk;
        int burst = 0;
        for (int64_t sent = 0; sent < total; sent += burstSize, ++burst) {
            const int32_t count = static_cast<int32_t>(std::min<int64_t>(burstSize, total - sent));
            chunk.resize(static_cast<size_t>(count));
            for (int32_t i = 0; i < count; ++i) {
                chunk[static_cast<size_t>(i)] = StreamByte(streamEnd + i);
            }
            const int32_t start = RingWrite(chunk.data(), count);
            const bool missed = missEvery > 0 && burst % missEvery == missEvery - 1 && burst > 0 &&
                                sent + count < total;
            if (!missed) {
                reader.Announce(start, count);
            }
            streamEnd += count;
        }
    }

    // Reads everything pending; returns the bytes lost in all. Every byte of
    // the stream must be accounted for, in order.
    int64_t ReadAll(RingReader& reader)
    {
        int64_t lost = 0;
        while (reader.HasPending()) {
            const RingBurst burst = reader.ReadNext(area->RingData, [this]() { return area->WritePos; });
            EXPECT_EQ(readEnd, burst.streamOffset);
            readEnd = burst.streamOffset + burst.count;
            lost += burst.lost;
            EXPECT_EQ(burst.count, static_cast<int64_t>(burst.bytes.size()) + burst.lost);
            for (size_t i = 0; i < burst.bytes.size(); ++i) {
                const int64_t offset = burst.streamOffset + burst.lost + static_cast<int64_t>(i);
                if (StreamByte(offset) != burst.bytes[i]) {
                    ADD_FAILURE() << "stream offset " << offset << " handed out as " << int{burst.bytes[i]};
                    return lost;
                }
            }
        }
        return lost;
    }

    std::unique_ptr<SharedPortArea> area;
    int64_t streamEnd = 0;
    int64_t readEnd = 0;  // stream offset up to which the reader has accounted for every byte
};

TEST_P(Backlog, ReportsTheBytesLostAndKeepsTheRest)
{
    const BacklogCase& c = GetParam();
    area->WritePos = c.writePos;
    RingReader reader;
    Receive(reader, c.total, c.burstSize, c.missEvery);
    EXPECT_EQ(c.lost, ReadAll(reader));
    EXPECT_EQ(c.total, readEnd);

    // Once caught up, the reader keeps its place and loses nothing more.
    Receive(reader, 20000, 3000);
    EXPECT_EQ(0, ReadAll(reader));
}

INSTANTIATE_TEST_SUITE_P(Cases, Backlog, ::testing::ValuesIn(BACKLOG_CASES),
                         [](const ::testing::TestParamInfo<BacklogCase>& param) {
                             return TestName(param.param.name);
                         });

TEST(RingDistance, CountsForwardAcrossTheWrap)
{
    EXPECT_EQ(0, RingDistance(5, 5));
    EXPECT_EQ(10, RingDistance(5, 15));
    EXPECT_EQ(409590, RingDistance(15, 5));
    EXPECT_EQ(1, RingDistance(409599, 0));
}

}  // namespace
