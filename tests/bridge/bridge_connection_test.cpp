#include "bridge_connection.h"
#include "telnet/telnet_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const LineSettings LINE = {9600, 8, 1, 1};


std::vector<uint8_t> Owed(const BridgeConnection& connection)
{
    const SendBacklog& backlog = connection.Backlog();
    return std::vector<uint8_t>(backlog.Front(), backlog.Front() + backlog.Size());
}

TEST(BridgeConnection, RawBytesPassAsTheyAreAndAreCountedEachWay)
{
    BridgeConnection connection("127.0.0.1:50000", 100, nullptr);
    EXPECT_TRUE(connection.Raw());
    EXPECT_TRUE(connection.Backlog().Empty());  // nothing to negotiate

    std::vector<uint8_t> every(256);
    for (size_t i = 0; i < every.size(); ++i) {
        every[i] = static_cast<uint8_t>(i);
    }
    PeerInput input;
    ASSERT_TRUE(connection.FromPeer(every.data(), every.size(), input));
    EXPECT_EQ(every, input.toDevice);
    EXPECT_TRUE(input.toPeer.empty());
    EXPECT_EQ(256u, connection.BytesFromPeer());

    EXPECT_EQ(every, EncodeForPeers(true, every));
    ASSERT_TRUE(connection.Owe(Text("hello")));
    connection.Sent(2);
    EXPECT_EQ(Text("llo"), Owed(connection));
    EXPECT_EQ(2u, connection.BytesToPeer());
}

TEST(BridgeConnection, APeerThatFallsPastItsBacklogIsToldHowMuchItMissed)
{
    BridgeConnection connection("127.0.0.1:50001", 10, nullptr);
    ASSERT_TRUE(connection.Owe(Text("0123456")));
    connection.Sent(3);
    ASSERT_TRUE(connection.Owe(Text("789abc")));  // 10 owed: full
    EXPECT_FALSE(connection.Owe(Text("d")));
    // The ten it was owed and the one that did not fit.
    EXPECT_EQ(11u, connection.MissedBytes());
    EXPECT_TRUE(connection.Backlog().Empty());
    EXPECT_EQ(3u, connection.BytesToPeer());
}

// What a fresh session opens with.
Bytes Opening()
{
    TelnetSession session((LineSettings()));
    Bytes opening;
    session.Start(opening);
    return opening;
}

TEST(BridgeConnection, ATelnetPeerIsOwedTheOpeningAtOnceAndItsAnswersAfterIt)
{
    BridgeConnection connection("127.0.0.1:50002", 1000, &LINE);
    EXPECT_FALSE(connection.Raw());
    const Bytes opening = Opening();
    ASSERT_FALSE(opening.empty());
    EXPECT_EQ(opening, Owed(connection));

    // Data with 0xFF doubled as the wire has it, and a question of the baud
    // rate: the data for the port, the answer owed after the opening.
    PeerInput input;
    const Bytes asked = Cat({{'a', TELNET_IAC, TELNET_IAC, 'b'}, ComPort(COM_PORT_SET_BAUDRATE, Baud(0))});
    ASSERT_TRUE(connection.FromPeer(asked.data(), asked.size(), input));
    EXPECT_EQ((Bytes{'a', 0xFF, 'b'}), input.toDevice);
    EXPECT_TRUE(input.toPeer.empty());
    EXPECT_EQ(Cat({opening, ComPortAnswer(COM_PORT_SET_BAUDRATE, Baud(LINE.baudRate))}), Owed(connection));
    EXPECT_EQ(asked.size(), connection.BytesFromPeer());

    EXPECT_EQ((Bytes{0xFF, 0xFF, 1}), EncodeForPeers(false, Bytes{0xFF, 1}));
}

TEST(BridgeConnection, APurgeDropsWhatThePeerWasOwedButNotTheAnswerToIt)
{
    BridgeConnection connection("127.0.0.1:50003", 1000, &LINE);
    connection.Sent(connection.Backlog().Size());
    ASSERT_TRUE(connection.Owe(Text("stale")));
    PeerInput input;
    const Bytes purge = ComPort(COM_PORT_PURGE_DATA, {PURGE_RECEIVE});
    ASSERT_TRUE(connection.FromPeer(purge.data(), purge.size(), input));
    EXPECT_TRUE(input.purgeReceive);
    EXPECT_EQ(5u, connection.PurgedBytes());
    EXPECT_EQ(ComPortAnswer(COM_PORT_PURGE_DATA, {PURGE_RECEIVE}), Owed(connection));
}

TEST(BridgeConnection, APurgeDropsOnlyDataAndKeepsEveryTelnetMessageWhole)
{
    const Bytes purge = ComPort(COM_PORT_PURGE_DATA, {PURGE_RECEIVE});
    const Bytes purged = ComPortAnswer(COM_PORT_PURGE_DATA, {PURGE_RECEIVE});
    struct Case {
        const char* name;
        // Brings the connection to where the peer purges, and returns what
        // it is owed then, the data left out.
        Bytes (*before)(BridgeConnection& connection);
        size_t purges;
        size_t dataPurged;
    };
    const Case cases[] = {
        {"a purge as the peer connects", [](BridgeConnection&) { return Opening(); }, 1, 0},
        {"purges in a row, each owed its answer", [](BridgeConnection&) { return Opening(); }, 300, 0},
        {"a message the socket began, answers and a notice among data",
         [](BridgeConnection& connection) {
             connection.Sent(2);
             PeerInput input;
             const Bytes agreed = Will(OPTION_COM_PORT);
             EXPECT_TRUE(connection.FromPeer(agreed.data(), agreed.size(), input));
             const Bytes messages = Owed(connection);  // the opening's rest and the answers
             EXPECT_TRUE(connection.Owe(Text("stale")));
             LineSettings down = LINE;
             down.up = false;
             EXPECT_TRUE(connection.SetLine(down));
             EXPECT_TRUE(connection.Owe(EncodeForPeers(false, {0xFF, 'x'})));
             return Cat({messages, ComPortAnswer(COM_PORT_NOTIFY_MODEMSTATE, {MODEM_DELTA_CTS | MODEM_DELTA_DSR})});
         },
         1, 8},
        {"the socket took the first of a doubled 0xFF",
         [](BridgeConnection& connection) {
             EXPECT_TRUE(connection.Owe(EncodeForPeers(false, {'a', 0xFF, 'b'})));
             connection.Sent(Opening().size() + 2);
             return Bytes{0xFF};
         },
         1, 1},
    };
    for (const Case& c : cases) {
        BridgeConnection connection("127.0.0.1:50008", 100000, &LINE);
        const Bytes kept = c.before(connection);
        PeerInput input;
        Bytes purges;
        for (size_t i = 0; i < c.purges; ++i) {
            purges.insert(purges.end(), purge.begin(), purge.end());
        }
        // Split in two reads, so that a purge meets the answers to those before.
        const size_t half = purges.size() / 2;
        ASSERT_TRUE(connection.FromPeer(purges.data(), half, input)) << c.name;
        ASSERT_TRUE(connection.FromPeer(purges.data() + half, purges.size() - half, input)) << c.name;
        Bytes expected = kept;
        for (size_t i = 0; i < c.purges; ++i) {
            expected.insert(expected.end(), purged.begin(), purged.end());
        }
        EXPECT_EQ(expected, Owed(connection)) << c.name;
        EXPECT_EQ(c.dataPurged, connection.PurgedBytes()) << c.name;
    }
}

TEST(BridgeConnection, AnAnswerThatWouldPassTheBacklogClosesAsOwedBytesDo)
{
    BridgeConnection connection("127.0.0.1:50004", Opening().size() + 3, &LINE);
    PeerInput input;
    const Bytes asked = ComPort(COM_PORT_SET_BAUDRATE, Baud(0));
    EXPECT_FALSE(connection.FromPeer(asked.data(), asked.size(), input));
    EXPECT_EQ(Opening().size() + ComPortAnswer(COM_PORT_SET_BAUDRATE, Baud(LINE.baudRate)).size(),
              connection.MissedBytes());
}

TEST(BridgeConnection, ALineThatGoesDownIsOwedToAnAgreedTelnetPeerOnly)
{
    LineSettings down = LINE;
    down.up = false;
    const Bytes notification = ComPortAnswer(COM_PORT_NOTIFY_MODEMSTATE, {MODEM_DELTA_CTS | MODEM_DELTA_DSR});

    BridgeConnection raw("127.0.0.1:50005", 1000, nullptr);
    EXPECT_TRUE(raw.SetLine(down));
    EXPECT_TRUE(raw.Backlog().Empty());

    BridgeConnection telnet("127.0.0.1:50006", 1000, &LINE);
    PeerInput input;
    const Bytes agreed = Will(OPTION_COM_PORT);
    ASSERT_TRUE(telnet.FromPeer(agreed.data(), agreed.size(), input));
    telnet.Sent(telnet.Backlog().Size());
    ASSERT_TRUE(telnet.SetLine(down));
    EXPECT_EQ(notification, Owed(telnet));

    // One that cannot take the notification is closed as for owed bytes.
    BridgeConnection full("127.0.0.1:50007", Opening().size() + 7, &LINE);
    ASSERT_TRUE(full.FromPeer(agreed.data(), agreed.size(), input));
    EXPECT_FALSE(full.SetLine(down));
}

}  // namespace
