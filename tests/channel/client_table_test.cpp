#include "broker_protocol.h"
#include "client_table.h"
#include "fake_client_platform.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

typedef std::vector<std::pair<uint32_t, uint8_t> > Table;

const uint32_t T = 0x100, Y = 0x200, X = 0x300, N = 0x400, A = 0x500, B = 0x600, C = 0x700;

struct RegisterCase {
    const char* name;
    Table before;
    std::vector<uint32_t> alive;
    uint32_t thread;
    uint32_t value;
    bool expected;
    Table after;
    std::vector<uint32_t> livenessTests;
};

void PrintTo(const RegisterCase& c, std::ostream* os) { *os << c.name; }

class RegisterClientTest : public ::testing::TestWithParam<RegisterCase> {};

TEST_P(RegisterClientTest, FirstDecidingEntryRules)
{
    const RegisterCase& c = GetParam();
    FakeClientPlatform fake;
    fake.alive.insert(c.alive.begin(), c.alive.end());
    SetTable(c.before);

    EXPECT_EQ(c.expected, RegisterClient(c.thread, c.value));
    EXPECT_EQ(c.after, TableContents());
    EXPECT_EQ(c.livenessTests, fake.livenessTests);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RegisterClientTest,
    ::testing::Values(
        RegisterCase{"EmptyTableAppends", {}, {}, T, 3, true, {{T, 3}}, {}},
        RegisterCase{"OwnTagIsKept", {{Y, 1}, {T, 3}}, {Y}, T, 3, true, {{Y, 1}, {T, 3}}, {}},
        RegisterCase{"TagOfLiveStrangerRefused", {{Y, 5}}, {Y}, T, 5, false, {{Y, 5}}, {Y}},
        RegisterCase{"HolderBeforeOwnEntryRefuses", {{Y, 5}, {T, 3}}, {Y, T}, T, 5, false,
                     {{Y, 5}, {T, 3}}, {Y}},
        RegisterCase{"OwnEntryFirstMovesWithoutTest", {{T, 3}, {Y, 5}}, {Y, T}, T, 5, true,
                     {{T, 5}, {Y, 5}}, {}},
        RegisterCase{"FreeTagMovesInPlace", {{Y, 1}, {T, 3}, {X, 9}}, {Y, T, X}, T, 5, true,
                     {{Y, 1}, {T, 5}, {X, 9}}, {}},
        RegisterCase{"EndedHolderKeptAndNewcomerAppended", {{X, 7}}, {}, N, 7, true,
                     {{X, 7}, {N, 7}}, {X}},
        RegisterCase{"EndedHolderBeforeOwnEntryDuplicates", {{X, 7}, {T, 7}}, {T}, T, 7, true,
                     {{X, 7}, {T, 7}, {T, 7}}, {X}},
        RegisterCase{"TagIsTheLowEightBits", {}, {}, T, 0x1FF, true, {{T, 0xFF}}, {}},
        RegisterCase{"WideValueMatchesStoredTag", {{Y, 0xFF}}, {Y}, T, 0x1FF, false, {{Y, 0xFF}},
                     {Y}}),
    [](const ::testing::TestParamInfo<RegisterCase>& param) { return std::string(param.param.name); });

TEST(RegisterClient, FullTableRefusesANewcomerAndStaysIntact)
{
    FakeClientPlatform fake;
    Table full;
    for (uint32_t i = 0; i < 255; ++i) {
        full.push_back(std::make_pair(0x1000 + i, static_cast<uint8_t>(i)));
    }
    SetTable(full);

    EXPECT_FALSE(RegisterClient(N, 255));
    EXPECT_EQ(full, TableContents());
    // A thread already in the table can still move, and a tag whose holder
    // has ended cannot be taken over when that needs a new entry.
    EXPECT_TRUE(RegisterClient(0x1000, 255));
    EXPECT_EQ(255, g_clientTable.Entries[0].Tag);
    EXPECT_FALSE(RegisterClient(N, 3));
    EXPECT_EQ(255, g_clientTable.Count);
}

TEST(FindLiveTag, RemovesDeadHoldersUpToTheFirstLiveOne)
{
    FakeClientPlatform fake;
    fake.alive = {C, Y};
    SetTable({{A, 7}, {X, 2}, {B, 7}, {C, 7}, {Y, 7}});

    const ClientEntry* found = FindLiveTag(7);
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(C, found->ThreadId);
    EXPECT_EQ((Table{{X, 2}, {C, 7}, {Y, 7}}), TableContents());
    EXPECT_EQ((std::vector<uint32_t>{A, B, C}), fake.livenessTests);
}

TEST(FindLiveTag, ComparesTheWholeValue)
{
    FakeClientPlatform fake;
    fake.alive = {T};
    SetTable({{T, 0xFF}});

    EXPECT_EQ(nullptr, FindLiveTag(0x1FF));
    EXPECT_TRUE(fake.livenessTests.empty());
    ASSERT_NE(nullptr, FindLiveTag(0xFF));
}

TEST(FindLiveTag, OnlyDeadHoldersLeaveNoneAndAnEmptierTable)
{
    FakeClientPlatform fake;
    SetTable({{A, 4}, {B, 4}});
    EXPECT_EQ(nullptr, FindLiveTag(4));
    EXPECT_EQ(0, g_clientTable.Count);
}

TEST(FindClient, FirstEntryOfTheThreadWithoutLivenessTest)
{
    FakeClientPlatform fake;
    SetTable({{Y, 1}, {T, 2}, {T, 3}});
    const ClientEntry* found = FindClient(T);
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(2, found->Tag);
    EXPECT_EQ(nullptr, FindClient(N));
    EXPECT_TRUE(fake.livenessTests.empty());
}

TEST(UnregisterClient, RemovesOnlyTheFirstEntryAndKeepsOrder)
{
    FakeClientPlatform fake;
    SetTable({{Y, 1}, {T, 2}, {X, 3}, {T, 4}});

    EXPECT_FALSE(UnregisterClient(N));
    EXPECT_EQ(4, g_clientTable.Count);
    EXPECT_TRUE(UnregisterClient(T));
    EXPECT_EQ((Table{{Y, 1}, {X, 3}, {T, 4}}), TableContents());
}

// One post through the retry rules: what each attempt gives back, whether a
// look at the thread finds it ended, and what must come of it.
struct PostCase {
    const char* name;
    std::vector<PostOutcome> outcomes;
    bool ended;
    std::string log;
    bool result;
    size_t attempts;
    std::vector<uint32_t> sleeps;
    size_t looks;  // at the thread, for its end
};

void PrintTo(const PostCase& c, std::ostream* os) { *os << c.name; }

std::string Repeated(const std::string& text, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i) {
        all += text;
    }
    return all;
}

class PostWithRetryTest : public ::testing::TestWithParam<PostCase> {};

TEST_P(PostWithRetryTest, RetriesEveryRefusalButOneFromAThreadThatHasEnded)
{
    const PostCase& c = GetParam();
    FakeClientPlatform fake;
    fake.postResults.assign(c.outcomes.begin(), c.outcomes.end());
    if (c.ended) {
        fake.ended.insert(T);
    }

    ::testing::internal::CaptureStdout();
    const bool result = PostWithRetry(T, WM_BROKER_REGISTER, 1, 0x1234);
    EXPECT_EQ(c.log, ::testing::internal::GetCapturedStdout());
    EXPECT_EQ(c.result, result);
    ASSERT_EQ(c.attempts, fake.attempts.size());
    for (const PostedMessage& attempt : fake.attempts) {
        EXPECT_EQ((PostedMessage{T, 0x465, 1, 0x1234}), attempt);
    }
    EXPECT_EQ(c.sleeps, fake.sleeps);
    EXPECT_EQ(std::vector<uint32_t>(c.looks, T), fake.endLooks);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PostWithRetryTest,
    ::testing::Values(
        PostCase{"PostsOnceWhenAccepted", {}, false, "", true, 1, {}, 0},
        PostCase{"InvalidThreadIdStopsAtOnceSilentlyWithoutALook", {Refused(1444)}, true, "", false, 1,
                 {}, 0},
        // Wine's refusal of a post to a thread that has ended.
        PostCase{"RefusalFromAThreadALookFindsEndedStopsAtOnceSilently", {Refused(87)}, true, "",
                 false, 1, {}, 1},
        PostCase{"OtherErrorsAreLoggedAndRetriedAfterTenMs",
                 {Refused(87), Refused(1816)}, false,
                 "PostThreadMessage Error=87PostThreadMessage Error=1816", true, 3, {10, 10}, 2},
        // The system refused yet left its error code at 0: still a refusal.
        PostCase{"RefusalWhoseCodeReadsZeroIsRetried", {Refused(0)}, false,
                 "PostThreadMessage Error=0", true, 2, {10}, 1},
        // A look that is itself refused (access denied) proves no end.
        PostCase{"GivesUpAfterAHundredAttempts", std::vector<PostOutcome>(150, Refused(5)), false,
                 Repeated("PostThreadMessage Error=5", 100), false, 100,
                 std::vector<uint32_t>(100, 10), 100},
        PostCase{"AThreadThatEndsWhileRetriedStopsAtTheNextRefusal",
                 {Refused(1816), Refused(1816), Refused(1444)}, false,
                 "PostThreadMessage Error=1816PostThreadMessage Error=1816", false, 3, {10, 10}, 2}),
    [](const ::testing::TestParamInfo<PostCase>& param) { return std::string(param.param.name); });

// Bursts announced to a table in which one client, X, is in trouble and Y
// takes everything: what X's queue answers at each burst (0: it takes the
// notification), and what that must cost.
struct BroadcastCase {
    const char* name;
    StuckClients rule;
    Table table;
    std::vector<uint32_t> xAnswers;  // one a burst
    bool xEnded;                     // a look at X finds it ended
    std::vector<size_t> xAttempts;   // post attempts to X in each burst
    std::string log;
};

void PrintTo(const BroadcastCase& c, std::ostream* os) { *os << c.name; }

const std::string HUNDRED_QUOTA_REFUSALS = Repeated("PostThreadMessage Error=1816", 100);
const std::string X_STOPPED = "Client 300 stopped taking messages\n";
const std::string X_AGAIN = "Client 300 takes messages again\n";

class BroadcastDataTest : public ::testing::TestWithParam<BroadcastCase> {};

TEST_P(BroadcastDataTest, ATroubledClientCostsWhatItsTroubleCalls)
{
    const BroadcastCase& c = GetParam();
    FakeClientPlatform fake;
    SetStuckClients(c.rule);
    SetTable(c.table);
    if (c.xEnded) {
        fake.ended.insert(X);
    }

    std::string log;
    for (size_t burst = 0; burst < c.xAnswers.size(); ++burst) {
        if (c.xAnswers[burst] == 0) {
            fake.refusing.erase(X);
        } else {
            fake.refusing[X] = c.xAnswers[burst];
        }
        fake.attempts.clear();
        ::testing::internal::CaptureStdout();
        BroadcastData(static_cast<int32_t>(burst) * 10, 10);
        log += ::testing::internal::GetCapturedStdout();

        size_t toX = 0;
        size_t toY = 0;
        for (const PostedMessage& attempt : fake.attempts) {
            toX += attempt.threadId == X;
            toY += attempt.threadId == Y;
        }
        EXPECT_EQ(c.xAttempts[burst], toX) << "burst " << burst;
        EXPECT_EQ(1u, toY) << "burst " << burst;
    }
    EXPECT_EQ(c.log, log);
    EXPECT_EQ(c.table, TableContents());
}

const Table X_AND_Y = {{X, 1}, {Y, 2}};
const StuckClients DEFAULT_RULE = StuckClients::RetryEveryBurst;
const StuckClients PUSH_RULE = StuckClients::TryOncePerBurst;

INSTANTIATE_TEST_SUITE_P(
    Cases, BroadcastDataTest,
    ::testing::Values(
        BroadcastCase{"EndedThreadCostsOneAttemptInTheDefaultMode", DEFAULT_RULE, X_AND_Y,
                      {87, 87, 87}, true, {1, 1, 1}, ""},
        BroadcastCase{"EndedThreadCostsOneAttemptInPushMode", PUSH_RULE, X_AND_Y, {87, 87, 87}, true,
                      {1, 1, 1}, ""},
        BroadcastCase{"InvalidThreadIdCostsOneAttempt", PUSH_RULE, X_AND_Y, {1444, 1444}, false, {1, 1},
                      ""},
        BroadcastCase{"AccessDeniedKeepsTheRetriesInTheDefaultMode", DEFAULT_RULE, X_AND_Y, {5, 5, 0},
                      false, {100, 100, 1}, Repeated("PostThreadMessage Error=5", 200)},
        BroadcastCase{"FullQueueIsRetriedEveryBurstInTheDefaultMode", DEFAULT_RULE, X_AND_Y,
                      {1816, 1816, 1816, 0}, false, {100, 100, 100, 1},
                      Repeated(HUNDRED_QUOTA_REFUSALS, 3)},
        BroadcastCase{"FullQueueIsTriedOnceABurstInPushModeAfterItsFirstExhaustion", PUSH_RULE,
                      X_AND_Y, {1816, 1816, 1816, 0, 0}, false, {100, 1, 1, 1, 1},
                      HUNDRED_QUOTA_REFUSALS + X_STOPPED + X_AGAIN},
        BroadcastCase{"AQueueThatFillsAgainCostsOnceMore", PUSH_RULE, X_AND_Y, {1816, 0, 1816, 1816},
                      false, {100, 1, 100, 1},
                      HUNDRED_QUOTA_REFUSALS + X_STOPPED + X_AGAIN + HUNDRED_QUOTA_REFUSALS + X_STOPPED},
        // Both entries of a thread that stands twice are that one client.
        BroadcastCase{"AThreadStandingTwiceStopsOnce", PUSH_RULE, {{X, 1}, {Y, 2}, {X, 3}},
                      {1816, 1816, 0}, false, {101, 2, 2}, HUNDRED_QUOTA_REFUSALS + X_STOPPED + X_AGAIN}),
    [](const ::testing::TestParamInfo<BroadcastCase>& param) { return std::string(param.param.name); });

TEST(BroadcastData, StuckStateStaysWithItsThreadAndGoesWithItsEntry)
{
    FakeClientPlatform fake;
    SetStuckClients(StuckClients::TryOncePerBurst);
    SetTable({{A, 1}, {X, 2}, {Y, 3}});
    fake.refusing[X] = 1816;
    ::testing::internal::CaptureStdout();
    BroadcastData(0, 10);

    // The entries below a removed one move down, X's state with it.
    EXPECT_TRUE(UnregisterClient(A));
    fake.attempts.clear();
    BroadcastData(10, 10);
    EXPECT_EQ((std::vector<PostedMessage>{{X, WM_BROKER_DATA, 10, 10}, {Y, WM_BROKER_DATA, 10, 10}}),
              fake.attempts);

    // A client that registers afresh is a new one.
    EXPECT_TRUE(UnregisterClient(X));
    EXPECT_TRUE(RegisterClient(X, 2));
    fake.attempts.clear();
    BroadcastData(20, 10);
    EXPECT_EQ(101u, fake.attempts.size());
    EXPECT_EQ(HUNDRED_QUOTA_REFUSALS + X_STOPPED + HUNDRED_QUOTA_REFUSALS + X_STOPPED,
              ::testing::internal::GetCapturedStdout());
}

TEST(BroadcastData, PostsToEveryEntryInOrderWhateverTheOutcome)
{
    FakeClientPlatform fake;
    SetTable({{X, 7}, {T, 7}, {T, 7}, {Y, 9}});
    // X has ended for good; T's first post is refused once; everything else goes.
    fake.postResults = {Refused(1444), Refused(5), POSTED, POSTED, POSTED};

    ::testing::internal::CaptureStdout();
    BroadcastData(409000, 1000);
    EXPECT_EQ("PostThreadMessage Error=5", ::testing::internal::GetCapturedStdout());

    ASSERT_EQ(3u, fake.posted.size());
    const uint32_t expectedThreads[] = {T, T, Y};
    for (size_t i = 0; i < fake.posted.size(); ++i) {
        EXPECT_EQ(expectedThreads[i], fake.posted[i].threadId);
        EXPECT_EQ(WM_BROKER_DATA, fake.posted[i].message);
        EXPECT_EQ(409000u, fake.posted[i].wParam);
        EXPECT_EQ(1000u, fake.posted[i].lParam);
    }
    EXPECT_EQ(4, g_clientTable.Count);
}

TEST(BroadcastData, EmptyTablePostsNothing)
{
    FakeClientPlatform fake;
    BroadcastData(0, 10);
    EXPECT_TRUE(fake.attempts.empty());
}

}  // namespace
