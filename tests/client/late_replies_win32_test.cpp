// A request whose answer comes late, or never, against brokers played by
// threads of this process: the next request gets its own answer, never the
// late one, and nothing waits for good. A late answer is held by the fake
// until it answers the next request, whatever the client's time-out, so the
// cases wait for events, not times; only the client's own short time-out
// passes, once or twice in each.
#include "broker_client.h"
#include "broker_probe_win32.h"
#include "broker_session_win32.h"
#include "fake_broker_win32.h"
#include "shared_block_win32.h"
#include "shared_port_area.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

const int32_t PORT_A = 63;
const int32_t PORT_B = 64;
const uint32_t REPLY_TIMEOUT_MS = 300;

ClientOptions Quick()
{
    ClientOptions options;
    options.replyTimeoutMs = REPLY_TIMEOUT_MS;
    options.sendBufferTimeoutMs = E2E_TIMEOUT_MS;
    options.tickIntervalMs = 5;
    return options;
}

// How a call ended: what it returned, or the kind of its failure.
std::string Outcome(const std::function<std::string()>& call)
{
    try {
        return call();
    } catch (const ClientError& error) {
        switch (error.Kind()) {
        case ClientErrorKind::TimedOut:
            return "timed out";
        case ClientErrorKind::Refused:
            return "refused";
        case ClientErrorKind::BadReply:
            return "bad reply";
        default:
            return std::string("failed: ") + error.what();
        }
    }
}

bool IsProbe(const FakeRequest& request)
{
    return request.message == WIRE_QUERY && request.argument == WIRE_PROBE_TAG;
}

// Times the first request with that number (probe queries aside) as given,
// every other at once. Runs on the fake's thread only.
FakeTiming FirstOf(uint32_t message, FakeWhen when)
{
    auto seen = std::make_shared<int>(0);
    return [=](const FakeRequest& request) {
        if (request.message != message || IsProbe(request) || (*seen)++ > 0) {
            return FakeWhen::Now;
        }
        return when;
    };
}

// Answers the first request with that number with first, every later one
// with rest; registrations and unregistrations otherwise as a broker that is
// content with them, with (port, baud). Runs on the fake's thread only.
FakeScript Answering(uint32_t message, FakePost first, FakePost rest)
{
    auto seen = std::make_shared<int>(0);
    return [=](const FakeRequest& request) {
        if (request.message == message) {
            return std::vector<FakePost>{(*seen)++ == 0 ? first : rest};
        }
        if (request.message == WIRE_REGISTER || request.message == WIRE_UNREGISTER) {
            return std::vector<FakePost>{FakePost{request.message, PORT_A, 9600}};
        }
        return std::vector<FakePost>();
    };
}

// Answers queries "free", registrations and unregistrations as made.
FakeScript Content()
{
    const FakePost free = {WIRE_QUERY, PORT_A, 9600};
    return Answering(WIRE_QUERY, free, free);
}

class LateReplyTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(nullptr, block.Area()) << block.Describe(); }

    // Habits of a fake on PORT_A that clears SendFlag as the broker does,
    // from a free buffer.
    FakeHabits Habits(FakeTiming timing)
    {
        block.Area()->SendFlag = 0;
        FakeHabits habits;
        habits.timing = std::move(timing);
        habits.sendFlag = reinterpret_cast<volatile LONG*>(&block.Area()->SendFlag);
        return habits;
    }

    // Whether a reply with that number is still queued for a later request
    // to take; takes it.
    static bool Left(uint32_t message)
    {
        MSG left;
        return PeekMessageA(&left, NULL, message, message, PM_REMOVE) != 0;
    }

    const SharedBlock block = SharedBlock::Create(PORT_A);
};

// Each kind of request, its first answered late or never: the second, made
// just the same, gets its own answer, which differs from the late one where
// the client shows it, and nothing of either is left behind. A late answer
// taken for the second would show as the wrong outcome or a leftover.
TEST_F(LateReplyTest, TheNextRequestOfEachKindGetsItsOwnAnswer)
{
    struct Kind {
        const char* what;
        uint32_t message;
        FakePost late;    // the answer to the first request
        FakePost own;     // the answer to the second
        bool registered;  // the client registers first (answered at once)
        std::function<std::string(BrokerClient&)> ask;
        const char* expected;  // of the second
    };
    const Kind kinds[] = {
        {"query", WIRE_QUERY, {WIRE_QUERY, 0x10000 | PORT_A, 9600}, {WIRE_QUERY, PORT_A, 9600}, false,
         [](BrokerClient& client) { return client.IsTagTaken(5) ? "held" : "free"; }, "free"},
        // After a registration that timed out, the next must not pass for
        // made while the broker holds the tag for someone else.
        {"registration", WIRE_REGISTER, {WIRE_REGISTER, PORT_A, 9600}, {WIRE_REGISTER, 0, 0}, false,
         [](BrokerClient& client) {
             client.Register(5);
             return "registered";
         },
         "refused"},
        {"unregistration", WIRE_UNREGISTER, {WIRE_UNREGISTER, PORT_A, 9600},
         {WIRE_UNREGISTER, PORT_A, 9600}, true,
         [](BrokerClient& client) {
             client.Unregister();
             return "unregistered";
         },
         "unregistered"},
        {"send", WIRE_SEND, {WIRE_SEND, 1, 1}, {WIRE_SEND, 0, 0}, true,
         [](BrokerClient& client) {
             client.Send(std::string("x"));
             return "sent";
         },
         "bad reply"},
    };
    for (const Kind& kind : kinds) {
        for (FakeWhen when : {FakeWhen::Late, FakeWhen::Never}) {
            const std::string what = std::string(kind.what) + ", answered " +
                                     (when == FakeWhen::Late ? "late" : "never");
            FakeBroker fake(PORT_A, 9600, Answering(kind.message, kind.late, kind.own),
                            Habits(FirstOf(kind.message, when)));
            BrokerClient client(fake.Info(), Quick());
            if (kind.registered) {
                client.Register(1);
            }
            EXPECT_EQ("timed out", Outcome([&]() { return kind.ask(client); })) << what;
            EXPECT_EQ(kind.expected, Outcome([&]() { return kind.ask(client); })) << what;
            EXPECT_FALSE(Left(kind.message)) << what;
            for (int i = 0; i < 2; ++i) {
                FakeRequest asked = {};
                EXPECT_TRUE(fake.WaitForRequest(kind.message, &asked, E2E_TIMEOUT_MS)) << what;
            }
        }
    }
}

// A broker that does not answer the fence either leaves the client unsure:
// its next request is not made at all, and fails as timed out; once a fence
// is answered, requests are made and answered again.
TEST_F(LateReplyTest, AClientStaysUnsureUntilAFenceIsAnswered)
{
    // The first query, and the first fence, go unanswered.
    auto fences = std::make_shared<int>(0);
    const FakeTiming firstQuery = FirstOf(WIRE_QUERY, FakeWhen::Never);
    const FakeTiming timing = [=](const FakeRequest& request) {
        if (IsProbe(request)) {
            return (*fences)++ == 0 ? FakeWhen::Never : FakeWhen::Now;
        }
        return firstQuery(request);
    };
    FakeBroker fake(PORT_A, 9600, Content(), Habits(timing));
    BrokerClient client(fake.Info(), Quick());
    const auto query = [&]() { return client.IsTagTaken(5) ? "held" : "free"; };
    EXPECT_EQ("timed out", Outcome(query));
    try {
        client.IsTagTaken(5);
        ADD_FAILURE() << "a query was made while an earlier answer may still come";
    } catch (const ClientError& error) {
        EXPECT_EQ(ClientErrorKind::TimedOut, error.Kind()) << error.what();
        const std::string says = "the query was not made: the broker on thread " +
                                 std::to_string(fake.Info().threadId) +
                                 " has not answered an earlier request of this thread";
        EXPECT_NE(std::string::npos, std::string(error.what()).find(says)) << error.what();
    }
    EXPECT_EQ("free", Outcome(query));
    // The first and the third were made; the second was not.
    int queries = 0;
    for (const FakeRequest& request : fake.Requests()) {
        queries += request.message == WIRE_QUERY ? 1 : 0;
    }
    EXPECT_EQ(2, queries);
}

// A registration or unregistration whose answer never came may have been
// made: the client counts as possibly registered, and unregisters on close,
// until an answered registration or unregistration settles it. A broker
// stuck for good is still told on close.
TEST_F(LateReplyTest, ARegistrationLeftUnansweredIsGivenBackOnClose)
{
    struct Case {
        const char* what;
        FakeTiming timing;
        std::function<void(BrokerClient&)> steps;
        bool registered;      // Registered() after the steps
        int unregistrations;  // that the fake sees in all, the close's included
    };
    const auto timedOut = [](const std::function<void()>& call) {
        EXPECT_EQ("timed out", Outcome([&]() {
                      call();
                      return "ok";
                  }));
    };
    const FakeTiming stuckOnceRegistered = [](const FakeRequest& request) {
        return request.message == WIRE_REGISTER ? FakeWhen::Now : FakeWhen::Never;
    };
    const Case cases[] = {
        {"a registration unanswered", FirstOf(WIRE_REGISTER, FakeWhen::Never),
         [&](BrokerClient& client) { timedOut([&]() { client.Register(5); }); }, false, 1},
        {"then an unregistration answered", FirstOf(WIRE_REGISTER, FakeWhen::Never),
         [&](BrokerClient& client) {
             timedOut([&]() { client.Register(5); });
             client.Unregister();
         },
         false, 1},
        {"then a registration answered", FirstOf(WIRE_REGISTER, FakeWhen::Never),
         [&](BrokerClient& client) {
             timedOut([&]() { client.Register(5); });
             client.Register(6);
         },
         true, 1},
        {"an unregistration unanswered", FirstOf(WIRE_UNREGISTER, FakeWhen::Never),
         [&](BrokerClient& client) {
             client.Register(5);
             timedOut([&]() { client.Unregister(); });
         },
         false, 2},
        {"registered, then the broker stuck", stuckOnceRegistered,
         [&](BrokerClient& client) {
             client.Register(5);
             timedOut([&]() { client.IsTagTaken(6); });
         },
         true, 1},
    };
    for (const Case& c : cases) {
        FakeBroker fake(PORT_A, 9600, Content(), Habits(c.timing));
        {
            BrokerClient client(fake.Info(), Quick());
            c.steps(client);
            EXPECT_EQ(c.registered, client.Registered()) << c.what;
        }
        for (int i = 0; i < c.unregistrations; ++i) {
            FakeRequest asked = {};
            EXPECT_TRUE(fake.WaitForRequest(WIRE_UNREGISTER, &asked, E2E_TIMEOUT_MS))
                << c.what << ": " << i;
        }
        for (const FakeRequest& request : fake.Requests()) {
            EXPECT_NE(WIRE_UNREGISTER, request.message) << c.what << ": one too many";
        }
    }
}

// Probing two brokers in turn, the first of which (a push broker on PORT_A)
// answers its probe late, or never, or is stuck, answering nothing, fences
// included, until the second is asked: the second (on PORT_B, without push)
// is known by its own answer, never the first's: a wrong port number would
// map the wrong block, a wrong push flag leave a broker that needs ticks
// unticked. The second holds its answer until the first has posted whatever
// it held, so a late answer is queued ahead of it; from then on the first
// answers at once, and the thread, sure of it again, asks on its own queue.
TEST_F(LateReplyTest, EachBrokerIsKnownByItsOwnAnswer)
{
    enum class First { Late, Never, Stuck };
    struct Column {
        const char* what;
        First first;
    };
    const Column columns[] = {
        {"answers late", First::Late},
        {"never answers the probe's query", First::Never},
        {"is stuck", First::Stuck},
    };
    const auto Told = [](const BrokerInfo& info) {
        return "port " + std::to_string(info.portNumber) + (info.push ? ", push" : ", no push");
    };
    const auto Probe = [&](const FakeBroker& fake) {
        return Outcome([&]() { return Told(ProbeBroker(fake.Info().threadId, REPLY_TIMEOUT_MS)); });
    };
    struct Way {
        const char* what;
        std::function<std::string(const FakeBroker& a, const FakeBroker& b)> probe;
    };
    const Way ways[] = {
        {"ProbeBroker",
         [&](const FakeBroker& a, const FakeBroker& b) {
             EXPECT_EQ("timed out", Probe(a));
             return Probe(b);
         }},
        // What FindBrokers does with the threads of the broker processes.
        {"ProbeEach",
         [&](const FakeBroker& a, const FakeBroker& b) {
             const std::vector<BrokerInfo> found =
                 ProbeEach({{a.Info().threadId}, {b.Info().threadId}}, REPLY_TIMEOUT_MS);
             std::string told;
             for (const BrokerInfo& info : found) {
                 told += (told.empty() ? "" : "; ") + Told(info);
             }
             return told;
         }},
    };
    const uint32_t self = GetCurrentThreadId();
    for (const Way& way : ways) {
        for (const Column& column : columns) {
            const std::string what = std::string(way.what) + ", the first " + column.what;
            std::atomic<bool> secondAsked(false);
            FakeHabits aHabits;
            aHabits.push = true;
            aHabits.timing = [&](const FakeRequest& request) {
                if (secondAsked) {
                    return FakeWhen::Now;
                }
                switch (column.first) {
                case First::Late:
                    return request.client == self ? FakeWhen::Late : FakeWhen::Now;
                case First::Never:
                    // As a broker whose post of the query's answer failed.
                    return request.client == self && IsProbe(request) ? FakeWhen::Never
                                                                      : FakeWhen::Now;
                case First::Stuck:
                    break;
                }
                return FakeWhen::Late;
            };
            FakeBroker a(PORT_A, 9600, Silent, aHabits);
            FakeHabits bHabits;
            bHabits.timing = [&](const FakeRequest& request) {
                if (IsProbe(request)) {
                    secondAsked = true;
                    if (!a.Release()) {
                        ADD_FAILURE() << what << ": the first fake did not let go";
                    }
                }
                return FakeWhen::Now;
            };
            FakeBroker b(PORT_B, 9600, Silent, bHabits);
            EXPECT_EQ("port 64, no push", way.probe(a, b)) << what;
            EXPECT_EQ("port 64, no push", Probe(b)) << what << ", asked again";
            EXPECT_FALSE(Left(WIRE_QUERY)) << what;
            EXPECT_FALSE(Left(WIRE_CAPABILITIES)) << what;
        }
    }
}

// Whether the id is still taken by the ended thread that had it: its handle
// is held somewhere, so no new thread can get the id.
bool KeptEnded(uint32_t threadId)
{
    const HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, threadId);
    if (thread == NULL) {
        return false;
    }
    const bool ended = WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
    CloseHandle(thread);
    return ended;
}

// Threads the library asks from on its own behalf (a fence's witness, a
// search from a queue no one has answered) and that end before their answer
// came keep their ids from every new thread while the answer may still come:
// wine gives a freed id out again, and the newcomer would take the answer for
// one of its own. Once the broker has answered a later request, they are let
// go. The fake holds back its answers to every thread but this one, and
// never answers this one's queries until it is told to answer everything.
TEST_F(LateReplyTest, AThreadOwedAnAnswerKeepsItsIdUntilTheAnswerCanNoLongerCome)
{
    const uint32_t self = GetCurrentThreadId();
    struct Case {
        const char* what;
        std::function<void(const FakeBroker& fake)> steps;
    };
    const auto Probe = [](const FakeBroker& fake) {
        return Outcome([&]() {
            return std::to_string(ProbeBroker(fake.Info().threadId, REPLY_TIMEOUT_MS).portNumber);
        });
    };
    const Case cases[] = {
        {"a request's fence",
         [&](const FakeBroker& fake) {
             BrokerClient client(fake.Info(), Quick());
             EXPECT_EQ("timed out", Outcome([&]() { return client.IsTagTaken(5) ? "held" : "free"; }));
             EXPECT_EQ("timed out", Outcome([&]() { return client.IsTagTaken(5) ? "held" : "free"; }));
         }},
        {"a close's fence",
         [&](const FakeBroker& fake) {
             BrokerClient client(fake.Info(), Quick());
             client.Register(1);
             EXPECT_EQ("timed out", Outcome([&]() { return client.IsTagTaken(5) ? "held" : "free"; }));
         }},
        {"ProbeBroker, asked from a thread of its own",
         [&](const FakeBroker& fake) {
             EXPECT_EQ("timed out", Probe(fake));
             EXPECT_EQ("timed out", Probe(fake));
         }},
        {"FindBrokers' search, asked from a thread of its own",
         [&](const FakeBroker& fake) {
             EXPECT_EQ("timed out", Probe(fake));
             EXPECT_TRUE(ProbeEach({{fake.Info().threadId}}, REPLY_TIMEOUT_MS).empty());
         }},
    };
    for (const Case& c : cases) {
        std::atomic<bool> answering(false);
        std::mutex mutex;
        std::set<uint32_t> heldFor;  // the threads whose answers the fake holds
        const FakeTiming timing = [&](const FakeRequest& request) {
            if (answering) {
                return FakeWhen::Now;
            }
            if (request.client != self) {
                std::lock_guard<std::mutex> lock(mutex);
                heldFor.insert(request.client);
                return FakeWhen::Late;
            }
            return request.message == WIRE_REGISTER ? FakeWhen::Now : FakeWhen::Never;
        };
        FakeBroker fake(PORT_A, 9600, Content(), Habits(timing));
        c.steps(fake);
        std::set<uint32_t> owed;
        {
            std::lock_guard<std::mutex> lock(mutex);
            owed = heldFor;
        }
        EXPECT_FALSE(owed.empty()) << c.what;
        for (uint32_t id : owed) {
            EXPECT_TRUE(KeptEnded(id)) << c.what << ": thread " << id << " let go while owed an answer";
        }
        // The late answers go to the ended threads; a fence answered after
        // them lets the threads go.
        ASSERT_TRUE(fake.Release()) << c.what;
        answering = true;
        EXPECT_EQ(std::to_string(PORT_A), Probe(fake)) << c.what;
        for (uint32_t id : owed) {
            EXPECT_FALSE(KeptEnded(id)) << c.what << ": thread " << id << " kept once answered";
        }
    }
}

// Against a broker that never answers, each search keeps two threads more (a
// witness and a thread to ask from); once as many are kept as the library
// keeps, a search fails as timed out without asking, and keeps no more.
// Once that broker has ended they are let go, and searches work again.
TEST_F(LateReplyTest, AtMostSoManyThreadsAreKeptForAnswersStillOwed)
{
    const uint32_t shortTimeoutMs = 20;  // the stuck fake never answers, however long
    std::unique_ptr<FakeBroker> stuck(new FakeBroker(PORT_A, 9600, Silent, Habits([](const FakeRequest&) {
        return FakeWhen::Never;
    })));
    std::string full;
    for (int i = 0; i < 40 && full.empty(); ++i) {
        try {
            ProbeBroker(stuck->Info().threadId, shortTimeoutMs);
            ADD_FAILURE() << "a broker that never answers was found";
        } catch (const ClientError& error) {
            EXPECT_EQ(ClientErrorKind::TimedOut, error.Kind()) << error.what();
            if (std::string(error.what()).find("nothing more is asked: 64 threads") != std::string::npos) {
                full = error.what();
            }
        }
    }
    EXPECT_FALSE(full.empty()) << "no bound on the threads kept";
    stuck.reset();
    // A broker that leaves this thread's first probe unanswered: the next
    // probe needs a witness, and gets a place for it.
    auto probes = std::make_shared<int>(0);
    FakeHabits habits;
    habits.timing = [=](const FakeRequest& request) {
        return IsProbe(request) && (*probes)++ == 0 ? FakeWhen::Never : FakeWhen::Now;
    };
    FakeBroker next(PORT_B, 9600, Silent, habits);
    const auto Probe = [&]() {
        return Outcome([&]() {
            return std::to_string(ProbeBroker(next.Info().threadId, REPLY_TIMEOUT_MS).portNumber);
        });
    };
    EXPECT_EQ("timed out", Probe());
    EXPECT_EQ(std::to_string(PORT_B), Probe());
}

}  // namespace
