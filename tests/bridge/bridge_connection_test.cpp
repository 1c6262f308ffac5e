#include "bridge_connection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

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
    ASSERT_TRUE(connection.Owe(Bytes("hello")));
    connection.Sent(2);
    EXPECT_EQ(Bytes("llo"), Owed(connection));
    EXPECT_EQ(2u, connection.BytesToPeer());
}

TEST(BridgeConnection, APeerThatFallsPastItsBacklogIsToldHowMuchItMissed)
{
    BridgeConnection connection("127.0.0.1:50001", 10, nullptr);
    ASSERT_TRUE(connection.Owe(Bytes("0123456")));
    connection.Sent(3);
    ASSERT_TRUE(connection.Owe(Bytes("789abc")));  // 10 owed: full
    EXPECT_FALSE(connection.Owe(Bytes("d")));
    // The ten it was owed and the one that did not fit.
    EXPECT_EQ(11u, connection.MissedBytes());
    EXPECT_TRUE(connection.Backlog().Empty());
    EXPECT_EQ(3u, connection.BytesToPeer());
}

}  // namespace
