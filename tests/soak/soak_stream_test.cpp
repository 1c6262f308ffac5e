// The soak's own checks must catch what they are there to catch: a soak whose
// checker let bad bytes through would pass over the very faults it hunts.
#include "soak_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

std::vector<uint8_t> Pattern(uint64_t from, size_t count)
{
    std::vector<uint8_t> bytes(count);
    FillPattern(from, bytes.data(), count);
    return bytes;
}

int32_t RingAt(int32_t ringBase, uint64_t streamOffset)
{
    return static_cast<int32_t>((static_cast<uint64_t>(ringBase) + streamOffset) % WIRE_RING_SIZE);
}

struct Burst {
    uint64_t streamOffset;  // where its bytes come from in the device's stream
    size_t count;
    int64_t ringShift;      // how far from its rightful ring offset it is announced
    int alteredByte;        // index of a byte to flip, or -1
};

struct StreamCase {
    const char* name;
    bool fromStart;
    std::vector<Burst> bursts;
    bool passes;
};

TEST(StreamChecker, PassesTheStreamAndCatchesEveryWayOfSpoilingIt)
{
    const int32_t ringBase = WIRE_RING_SIZE - 100;  // the stream wraps early
    const StreamCase cases[] = {
        {"whole stream in order, across the wrap", true, {{0, 5, 0, -1}, {5, 300, 0, -1}, {305, 7, 0, -1}}, true},
        {"joined mid-record", false, {{1003, 3, 0, -1}, {1006, 40, 0, -1}}, true},
        {"first burst not at the start", true, {{16, 40, 0, -1}}, false},
        {"bytes skipped", true, {{0, 40, 0, -1}, {48, 40, 0, -1}}, false},
        {"burst told twice", true, {{0, 40, 0, -1}, {0, 40, 0, -1}}, false},
        {"the right bytes announced past where the last burst ended", true, {{0, 40, 0, -1}, {40, 40, 8, -1}},
         false},
        {"byte altered once in sync", true, {{0, 40, 0, -1}, {40, 40, 0, 17}}, false},
        {"byte altered before sync", false, {{1003, 3, 0, -1}, {1006, 40, 0, 9}}, false},
        {"stale bytes a ring's length old", false,
         {{static_cast<uint64_t>(2 * WIRE_RING_SIZE), 40, 0, -1}, {static_cast<uint64_t>(WIRE_RING_SIZE) + 40, 40, 0, -1}},
         false},
        {"bytes announced at the wrong ring offset", false, {{800, 40, 64, -1}}, false},
    };
    for (const StreamCase& c : cases) {
        StreamChecker checker(ringBase, c.fromStart);
        bool ok = true;
        for (const Burst& burst : c.bursts) {
            std::vector<uint8_t> bytes = Pattern(burst.streamOffset, burst.count);
            if (burst.alteredByte >= 0) {
                bytes[static_cast<size_t>(burst.alteredByte)] ^= 0x5A;
            }
            const int32_t at = RingAt(ringBase, static_cast<uint64_t>(static_cast<int64_t>(burst.streamOffset) +
                                                                      burst.ringShift + WIRE_RING_SIZE));
            ok = checker.Feed(at, bytes.data(), bytes.size()) && ok;
        }
        EXPECT_EQ(c.passes, ok && !checker.Failed()) << c.name << ": " << checker.Error();
    }
}

std::vector<uint8_t> Frames(const std::vector<std::pair<uint8_t, uint32_t> >& list)
{
    std::vector<uint8_t> bytes;
    for (const auto& frame : list) {
        const std::vector<uint8_t> one = MakeFrame(frame.first, frame.second);
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    return bytes;
}

TEST(FrameChecker, TakesWholeFramesInAnyPiecesAndCatchesSpoiledOnes)
{
    const std::vector<uint8_t> good = Frames({{1, 0}, {2, 0}, {1, 1}, {2, 1}, {1, 2}});
    for (const size_t piece : {size_t{1}, size_t{13}, size_t{700}, good.size()}) {
        FrameChecker checker;
        for (size_t at = 0; at < good.size(); at += piece) {
            ASSERT_TRUE(checker.Feed(good.data() + at, std::min(piece, good.size() - at))) << checker.Error();
        }
        EXPECT_EQ(3u, checker.FramesOf(1));
        EXPECT_EQ(2u, checker.FramesOf(2));
        EXPECT_EQ(0u, checker.Partial());
    }

    const std::vector<uint8_t> first = MakeFrame(1, 0);
    std::vector<uint8_t> cut = Frames({{1, 0}});
    cut.resize(cut.size() - 5);
    const std::vector<uint8_t> afterCut = Frames({{2, 0}});
    cut.insert(cut.end(), afterCut.begin(), afterCut.end());
    std::vector<uint8_t> altered = Frames({{1, 0}, {1, 1}});
    altered[first.size() + FRAME_HEADER_SIZE + 1] ^= 1;

    struct Spoiled {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Spoiled spoiled[] = {
        {"cut short and followed by another", cut},
        {"repeated", Frames({{1, 0}, {1, 0}})},
        {"one lost", Frames({{1, 0}, {1, 2}})},
        {"a payload byte changed", altered},
    };
    for (const Spoiled& s : spoiled) {
        FrameChecker checker;
        EXPECT_FALSE(checker.Feed(s.bytes.data(), s.bytes.size()) && checker.Partial() == 0) << s.name;
    }
}

// A pulled line takes with it what was on it: the frame it cut is dropped,
// and each client's first frame after it may skip the ones lost; nothing
// else may be missing, and nothing may come twice.
TEST(FrameChecker, APulledLineMayLoseOnlyTheFramesOnIt)
{
    FrameChecker checker;
    const std::vector<uint8_t> before = Frames({{1, 0}, {2, 0}, {1, 1}});
    ASSERT_TRUE(checker.Feed(before.data(), before.size()));
    const std::vector<uint8_t> cut = Frames({{2, 1}});
    ASSERT_TRUE(checker.Feed(cut.data(), 30));
    checker.LineCut();
    const std::vector<uint8_t> after = Frames({{1, 3}, {2, 2}, {1, 4}, {2, 3}});
    ASSERT_TRUE(checker.Feed(after.data(), after.size())) << checker.Error();
    EXPECT_EQ(0u, checker.Partial());
    EXPECT_EQ(30u, checker.CutBytes());
    EXPECT_EQ(4u, checker.FramesOf(1));
    EXPECT_EQ(1u, checker.LostFramesOf(1));
    EXPECT_EQ(MakeFrame(1, 2).size(), checker.LostBytesOf(1));
    EXPECT_EQ(1u, checker.LostFramesOf(2));
    EXPECT_EQ(cut.size(), checker.LostBytesOf(2));

    struct Spoiled {
        const char* name;
        std::vector<uint8_t> afterCut;
    };
    const Spoiled spoiled[] = {
        {"a frame missing after the first one past the cut", Frames({{1, 3}, {1, 5}})},
        {"a frame from before the cut again", Frames({{1, 1}})},
        {"bytes that are no frame's start", std::vector<uint8_t>(cut.begin() + 30, cut.end())},
    };
    for (const Spoiled& s : spoiled) {
        FrameChecker spoilt;
        ASSERT_TRUE(spoilt.Feed(before.data(), before.size()));
        spoilt.LineCut();
        EXPECT_FALSE(spoilt.Feed(s.afterCut.data(), s.afterCut.size())) << s.name;
    }
}

}  // namespace
