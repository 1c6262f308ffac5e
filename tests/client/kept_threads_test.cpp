#include "kept_threads.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Opaque handles the list holds: the addresses of these.
int g_handles[2 * KeptThreads::MOST + 2];

void* Handle(size_t i)
{
    return &g_handles[i];
}

std::vector<void*> LetGoAnswered(KeptThreads& kept, uint32_t broker, uint64_t mark)
{
    std::vector<void*> closed;
    kept.Answered(broker, mark, [&](const KeptThread& thread) { closed.push_back(thread.thread); });
    return closed;
}

// A thread is let go only once its broker has answered a request posted
// after it was kept, or has ended; one kept after that request stays.
TEST(KeptThreads, AThreadIsLetGoOnceItsBrokerAnsweredALaterRequest)
{
    KeptThreads kept;
    const uint64_t before = kept.Mark();
    ASSERT_TRUE(kept.Reserve());
    ASSERT_TRUE(kept.Keep(Handle(0), Handle(1), 0x120));
    const uint64_t afterFirst = kept.Mark();
    ASSERT_TRUE(kept.Reserve());
    ASSERT_TRUE(kept.Keep(Handle(2), Handle(3), 0x340));
    ASSERT_TRUE(kept.Reserve());
    ASSERT_TRUE(kept.Keep(Handle(4), Handle(5), 0x120));
    EXPECT_EQ(3u, kept.Count());

    // Asked before any was kept: its answer says nothing of theirs.
    EXPECT_EQ(std::vector<void*>(), LetGoAnswered(kept, 0x120, before));
    // Asked after the first only, and another broker's answer: only the first goes.
    EXPECT_EQ(std::vector<void*>({Handle(0)}), LetGoAnswered(kept, 0x120, afterFirst));
    EXPECT_EQ(2u, kept.Count());
    // The other broker's thread goes once that broker has ended.
    std::vector<void*> closed;
    kept.LetGoWhere([](const KeptThread& thread) { return thread.broker == Handle(3); },
                    [&](const KeptThread& thread) { closed.push_back(thread.thread); });
    EXPECT_EQ(std::vector<void*>({Handle(2)}), closed);
    EXPECT_EQ(std::vector<void*>({Handle(4)}), LetGoAnswered(kept, 0x120, kept.Mark()));
    EXPECT_EQ(0u, kept.Count());
}

// At most MOST threads are kept or about to be; a place set aside and given
// back, or one let go, is free again.
TEST(KeptThreads, NoMoreThanMostAreKeptOrSetAside)
{
    KeptThreads kept;
    for (size_t i = 0; i < KeptThreads::MOST - 1; ++i) {
        ASSERT_TRUE(kept.Reserve()) << i;
        ASSERT_TRUE(kept.Keep(Handle(i), Handle(i), 0x120)) << i;
    }
    ASSERT_TRUE(kept.Reserve());
    EXPECT_FALSE(kept.Reserve());
    kept.Unreserve();
    ASSERT_TRUE(kept.Reserve());
    ASSERT_TRUE(kept.Keep(Handle(KeptThreads::MOST), Handle(0), 0x120));
    EXPECT_FALSE(kept.Reserve());
    EXPECT_FALSE(kept.Keep(Handle(0), Handle(0), 0x120)) << "kept without a place set aside";
    EXPECT_EQ(KeptThreads::MOST, kept.Count());
    EXPECT_EQ(KeptThreads::MOST, LetGoAnswered(kept, 0x120, kept.Mark()).size());
    EXPECT_TRUE(kept.Reserve());
}

}  // namespace
