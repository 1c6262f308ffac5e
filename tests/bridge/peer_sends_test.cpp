#include "peer_sends.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::string Unsent(const PeerSends& sends)
{
    return std::string(sends.Front(), sends.Front() + sends.Size());
}

void Add(PeerSends& sends, const std::string& text)
{
    const std::vector<uint8_t> bytes = Bytes(text);
    sends.Add(bytes.data(), bytes.size());
}

// A send of all its bytes that wrote the first written of them, at nowMs.
size_t SendWriting(PeerSends& sends, size_t written, uint32_t nowMs, bool again = true)
{
    sends.Began();
    return sends.Ended(written, again, "the broker wrote only " + std::to_string(written), nowMs);
}

TEST(PeerSends, WhatASendDidNotWriteGoesAgainAheadOfWhatThePeerSentAfter)
{
    PeerSends sends;
    Add(sends, "0123456789");
    sends.Began();
    EXPECT_EQ(10u, sends.Sending());
    // Read while the broker wrote them, before their reply came.
    EXPECT_EQ(0u, sends.Ended(4, true, "cut short", 1000));
    EXPECT_TRUE(sends.Held());
    Add(sends, "abc");
    EXPECT_EQ("456789abc", Unsent(sends));

    // The next send carries them all; the peer stays held until all went.
    EXPECT_EQ(0u, SendWriting(sends, 5, 1900));
    EXPECT_EQ("9abc", Unsent(sends));
    EXPECT_TRUE(sends.Held());
    EXPECT_EQ(0u, SendWriting(sends, 4, 2800));
    EXPECT_FALSE(sends.Held());
    EXPECT_EQ(0u, sends.Size());
}

TEST(PeerSends, AHeldSendGoesAgainAtOnceAfterProgressAndAfterAPauseAfterNone)
{
    PeerSends sends;
    Add(sends, "0123456789");
    EXPECT_FALSE(sends.ResendDue(0));  // nothing held
    SendWriting(sends, 3, 5000);
    EXPECT_TRUE(sends.ResendDue(5000));
    sends.Began();
    EXPECT_FALSE(sends.ResendDue(5000)) << "while it is under way";
    sends.Ended(0, true, "none written", 6000);
    EXPECT_FALSE(sends.ResendDue(6000 + RESEND_PAUSE_MS - 1));
    EXPECT_TRUE(sends.ResendDue(6000 + RESEND_PAUSE_MS));

    // Of two peers due, the one whose last send ended first goes first.
    PeerSends later;
    Add(later, "x");
    SendWriting(later, 0, 6050);
    EXPECT_TRUE(sends.WaitedLonger(later, 7000));
    EXPECT_FALSE(later.WaitedLonger(sends, 7000));
}

TEST(PeerSends, HeldBytesAreGivenUpOnlyOnceTheLineIsDownOrTheHoldPassesWithoutProgress)
{
    const uint32_t hold = 5000;
    struct Case {
        const char* name;
        uint32_t firstMs;            // the first failure, which wrote 2 of 10
        std::vector<uint32_t> none;  // sends again that wrote none, at these times
        uint32_t progressMs;         // one that wrote 1, 0 for none
        bool lineUp;
        uint32_t nowMs;
        const char* why;             // after the failure's words; null: kept
    };
    const Case cases[] = {
        {"held within the hold", 1000, {1100, 2000, 5999}, 0, true, 5999, nullptr},
        {"the hold passes though sends were made", 1000, {1100, 2000, 5999}, 0, true, 6000,
         "; given up after 5000 ms (--hold)"},
        {"progress starts the hold again", 1000, {1100}, 4000, true, 8999, nullptr},
        {"the hold after the progress passes", 1000, {1100}, 4000, true, 9000, "; given up after 5000 ms (--hold)"},
        {"the line down gives up at once", 1000, {}, 0, false, 1000, "; given up: the broker's line is down"},
        {"across the clock's wrap", 0xFFFFF000u, {0xFFFFFF00u}, 0, true, 5000 - 0x1000 - 1, nullptr},
        {"past the wrap", 0xFFFFF000u, {0xFFFFFF00u}, 0, true, 5000 - 0x1000, "; given up after 5000 ms (--hold)"},
    };
    for (const Case& c : cases) {
        PeerSends sends;
        Add(sends, "0123456789");
        SendWriting(sends, 2, c.firstMs);
        std::string failure = "the broker wrote only 2";
        for (uint32_t at : c.none) {
            SendWriting(sends, 0, at);
            failure = "the broker wrote only 0";
        }
        if (c.progressMs != 0) {
            SendWriting(sends, 1, c.progressMs);
            failure = "the broker wrote only 1";
        }
        const size_t held = sends.Size();
        std::string why;
        const size_t dropped = sends.GiveUp(c.lineUp, hold, c.nowMs, why);
        if (c.why == nullptr) {
            EXPECT_EQ(0u, dropped) << c.name;
            EXPECT_TRUE(sends.Held()) << c.name;
            EXPECT_EQ(held, sends.Size()) << c.name;
        } else {
            EXPECT_EQ(held, dropped) << c.name;
            EXPECT_EQ(failure + c.why, why) << c.name;
            EXPECT_FALSE(sends.Held()) << c.name;
            EXPECT_EQ(0u, sends.Size()) << c.name;
        }
    }

    // Never while a send of them is under way: its end decides.
    PeerSends sending;
    Add(sending, "ab");
    SendWriting(sending, 0, 0);
    sending.Began();
    std::string why;
    EXPECT_EQ(0u, sending.GiveUp(false, hold, 10 * hold, why));
}

TEST(PeerSends, BytesWhoseSendWasNeverAnsweredAreDroppedNotSentTwice)
{
    const struct {
        ClientErrorKind kind;
        bool again;
    } kinds[] = {
        {ClientErrorKind::BadReply, true},        // the broker said what it wrote
        {ClientErrorKind::SendBufferBusy, true},  // nothing of the request was written
        {ClientErrorKind::System, true},          // not posted
        {ClientErrorKind::TimedOut, false},       // may be written yet
        {ClientErrorKind::BrokerGone, false},
    };
    for (const auto& k : kinds) {
        EXPECT_EQ(k.again, MaySendAgain(k.kind)) << static_cast<int>(k.kind);
    }

    PeerSends sends;
    Add(sends, "0123456789");
    SendWriting(sends, 2, 1000);  // held
    sends.Began();
    EXPECT_EQ(6u, sends.Ended(2, false, "no answer", 2000));
    EXPECT_FALSE(sends.Held());
    EXPECT_EQ(0u, sends.Size());
}

TEST(PeerSends, AConnectionThatGoesDropsWhatItHeldWithTheLastFailure)
{
    PeerSends sends;
    std::string why;
    EXPECT_EQ(0u, sends.Drop(why));
    Add(sends, "0123456789");
    SendWriting(sends, 7, 1000);
    EXPECT_EQ(3u, sends.Drop(why));
    EXPECT_EQ("the broker wrote only 7; given up: the connection closed", why);
    EXPECT_FALSE(sends.Held());
    EXPECT_EQ("127.0.0.1:50000: 3 bytes it sent did not reach the port: " + why,
              UnsentLine("127.0.0.1:50000", 3, why));
}

}  // namespace
