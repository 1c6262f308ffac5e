// Two ends that both follow the rules must fall quiet, whatever each asks
// for: a bridge that answered answers would talk to another for ever.
#include "telnet_bytes.h"
#include "telnet_session.h"

#include <gtest/gtest.h>

namespace {

// Passes each end's answers to the other until both are quiet; returns the
// rounds it took, or rounds + 1 if they never stopped.
int TalkUntilQuiet(TelnetSession& a, TelnetSession& b, Bytes toA, Bytes toB, int rounds)
{
    for (int round = 0; round < rounds; ++round) {
        if (toA.empty() && toB.empty()) {
            return round;
        }
        const PeerInput fromA = Feed(a, toA);
        const PeerInput fromB = Feed(b, toB);
        EXPECT_TRUE(fromA.toDevice.empty());
        EXPECT_TRUE(fromB.toDevice.empty());
        toB = fromA.toPeer;
        toA = fromB.toPeer;
    }
    return rounds + 1;
}

TEST(NegotiationLoop, TwoBridgesFallQuietAndThenCarryData)
{
    TelnetSession a((LineSettings()));
    TelnetSession b((LineSettings()));
    Bytes fromA;
    Bytes fromB;
    a.Start(fromA);
    b.Start(fromB);
    EXPECT_LE(TalkUntilQuiet(a, b, fromB, fromA, 8), 4);

    const Bytes data = {0, 0xFF, 13, 10, 0xFF, 0xFF, 240};
    Bytes wire;
    TelnetSession::EncodeData(data.data(), data.size(), wire);
    const PeerInput out = Feed(b, wire);
    EXPECT_EQ(data, out.toDevice);
    EXPECT_TRUE(out.toPeer.empty());
}

TEST(NegotiationLoop, EveryRequestAndRefusalOfEveryOptionEndsQuiet)
{
    for (int option = 0; option < 256; ++option) {
        for (uint8_t verb : {TELNET_WILL, TELNET_WONT, TELNET_DO, TELNET_DONT}) {
            TelnetSession a((LineSettings()));
            TelnetSession b((LineSettings()));
            Bytes opening;
            a.Start(opening);
            const Bytes request = {TELNET_IAC, verb, static_cast<uint8_t>(option)};
            // b asks after a's opening, and again once all is settled.
            ASSERT_LE(TalkUntilQuiet(a, b, request, opening, 8), 4) << option;
            ASSERT_LE(TalkUntilQuiet(a, b, request, Bytes(), 8), 4) << option;
        }
    }
}

}  // namespace
