#include "owed_replies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const int A = 0;  // two clients of one thread, known by their addresses
const int B = 0;
const void* const SENDER = &A;
const void* const OTHER = &B;
const uint32_t BROKER = 0x120;
const uint32_t OTHER_BROKER = 0x340;
int g_brokerEnd;

enum class Event {
    Asked,         // a request of SENDER's to BROKER was posted
    Answered,      // its reply was taken
    OtherAsked,    // a request of OTHER's to OTHER_BROKER was posted
    SendPosted,    // SENDER's send posted its last request to BROKER
    Handed,        // a fence took that send's reply, (5, 5), and handed it over
    TimedOut,      // a fence waited for it in vain
    BrokerGone,    // the broker ended while a fence waited for it
    OtherOver,     // OTHER goes
    SenderOver     // SENDER ends its send, or goes
};

void Apply(OwedReplies& owed, Event event)
{
    switch (event) {
    case Event::Asked:
        owed.Asked(BROKER, 7);
        break;
    case Event::Answered:
        owed.Answered();
        break;
    case Event::OtherAsked:
        owed.Asked(OTHER_BROKER, 9);
        break;
    case Event::SendPosted:
        owed.SendPosted(SENDER, &g_brokerEnd, 1000, 300);
        break;
    case Event::Handed:
        owed.HandToSend(SendReply{5, 5});
        break;
    case Event::TimedOut:
        owed.SendNotAnswered(SendFate::TimedOut);
        break;
    case Event::BrokerGone:
        owed.SendNotAnswered(SendFate::BrokerGone);
        break;
    case Event::OtherOver:
        owed.SendOver(OTHER);
        break;
    case Event::SenderOver:
        owed.SendOver(SENDER);
        break;
    }
}

// Names for the values, in the order of their enums.
std::string Text(RequestBar bar)
{
    static const char* const NAMES[] = {"may ask", "own send", "other's send"};
    return NAMES[static_cast<int>(bar)];
}

std::string Text(SendFate fate)
{
    static const char* const NAMES[] = {"owed", "answered", "timed out", "broker gone"};
    return NAMES[static_cast<int>(fate)];
}

// Sequences of what a thread does, and what its record then says: which
// client may ask, whether a fence must wait for a send's reply first, which
// broker a fence must make sure of, and what the sender's FinishSend finds.
TEST(OwedReplies, WhoMayAskAndWhoseTheReplyIs)
{
    struct Case {
        const char* what;
        std::vector<Event> events;
        const char* senderBar;
        const char* otherBar;
        bool fenceWaitsForSend;
        uint32_t debtor;
        const char* senderFate;
    };
    using E = Event;
    const Case cases[] = {
        {"nothing asked", {}, "may ask", "may ask", false, 0, "owed"},
        {"a request unanswered", {E::Asked}, "may ask", "may ask", false, BROKER, "owed"},
        {"a request answered", {E::Asked, E::Answered}, "may ask", "may ask", false, 0, "owed"},
        {"a send begun", {E::Asked, E::SendPosted}, "own send", "other's send", true, BROKER, "owed"},
        // Taken by a search or another's close: the thread is owed nothing,
        // the others may ask again, the sender still has to finish.
        {"its reply handed over", {E::Asked, E::SendPosted, E::Handed}, "own send", "may ask", false, 0,
         "answered"},
        // Its reply may still come: the fence after this wait must make sure.
        {"its reply waited for in vain", {E::Asked, E::SendPosted, E::TimedOut}, "own send", "may ask",
         false, BROKER, "timed out"},
        {"its broker gone", {E::Asked, E::SendPosted, E::BrokerGone}, "own send", "may ask", false, BROKER,
         "broker gone"},
        {"another client goes", {E::Asked, E::SendPosted, E::OtherOver}, "own send", "other's send", true,
         BROKER, "owed"},
        {"the send finished", {E::Asked, E::SendPosted, E::Answered, E::SenderOver}, "may ask", "may ask",
         false, 0, "owed"},
        {"the sender gone unanswered", {E::Asked, E::SendPosted, E::SenderOver}, "may ask", "may ask", false,
         BROKER, "owed"},
        {"a send after one handed over",
         {E::Asked, E::SendPosted, E::Handed, E::SenderOver, E::Asked, E::SendPosted}, "own send",
         "other's send", true, BROKER, "owed"},
        {"a request of the other once the send's reply was handed over",
         {E::Asked, E::SendPosted, E::Handed, E::OtherAsked}, "own send", "may ask", false, OTHER_BROKER,
         "answered"},
    };
    for (const Case& c : cases) {
        OwedReplies owed;
        for (Event event : c.events) {
            Apply(owed, event);
        }
        EXPECT_EQ(c.senderBar, Text(owed.BarFor(SENDER))) << c.what;
        EXPECT_EQ(c.otherBar, Text(owed.BarFor(OTHER))) << c.what;
        EXPECT_EQ(c.fenceWaitsForSend, owed.SendReplyOwed()) << c.what;
        EXPECT_EQ(c.debtor, owed.Debtor()) << c.what;
        SendReply reply = {0, 0};
        EXPECT_EQ(c.senderFate, Text(owed.FateOf(SENDER, &reply))) << c.what;
        if (owed.FateOf(SENDER, nullptr) == SendFate::Answered) {
            EXPECT_EQ(5, reply.wParam) << c.what;
            EXPECT_EQ(5, reply.lParam) << c.what;
        }
        // Another client never finds a send of its own here.
        EXPECT_EQ("owed", Text(owed.FateOf(OTHER, nullptr))) << c.what;
    }
}

TEST(OwedReplies, TheSendsReplyIsWaitedForUntilItsTimeOutCountedFromThePost)
{
    struct Case {
        uint32_t postedAt;
        uint32_t now;
        uint32_t left;
    };
    const Case cases[] = {
        {1000, 1000, 300},
        {1000, 1299, 1},
        {1000, 1300, 0},
        {1000, 900000, 0},
        {0xFFFFFF00u, 0x10, 28},  // the tick count wrapped since the post
    };
    for (const Case& c : cases) {
        OwedReplies owed;
        owed.SendPosted(SENDER, &g_brokerEnd, c.postedAt, 300);
        EXPECT_EQ(c.left, owed.SendWaitLeftMs(c.now)) << c.postedAt << " " << c.now;
        EXPECT_EQ(&g_brokerEnd, owed.SendBrokerEnd());
    }
}

}  // namespace
