// What a bridge publishes of its connections, read back as broker_cli reads
// it: each connection's bytes and backlog as its bookkeeping has them, and
// the table always whole, however it shrank or grew since the last time.
#include "bridge_status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(size_t count)
{
    return std::vector<uint8_t>(count, 0x55);
}

BridgeStatusArea ReadBack(const BridgeStatusArea& area)
{
    BridgeStatusArea copy;
    EXPECT_EQ(SnapshotResult::Whole, ReadStatusSnapshot(area, copy));
    return copy;
}

TEST(BridgeStatus, AConnectionShowsItsBytesEachWayAndWhatItIsStillOwed)
{
    BridgeConnection connection("[2001:db8:85a3:8d3:1319:8a2e:370:7348]:65535", 1000, nullptr);
    PeerInput input;
    ASSERT_TRUE(connection.FromPeer(Bytes(5).data(), 5, input));
    ASSERT_TRUE(connection.Owe(Bytes(100)));
    connection.Sent(30);

    const BridgeConnectionStatus entry = ConnectionStatusOf(connection, 1797514200000ull);
    EXPECT_STREQ("[2001:db8:85a3:8d3:1319:8a2e:370:7348]:65535", entry.peer);
    EXPECT_EQ(1797514200000ull, entry.connectedAtMs);
    EXPECT_EQ(30u, entry.bytesToPeer);
    EXPECT_EQ(5u, entry.bytesFromPeer);
    EXPECT_EQ(70u, entry.backlog);

    // An address longer than the field is cut, and still ends.
    const BridgeConnection longer(std::string(100, '9') + ":1", 1000, nullptr);
    const BridgeConnectionStatus cut = ConnectionStatusOf(longer, 0);
    EXPECT_EQ(std::string(BRIDGE_ADDRESS_SIZE - 1, '9'), cut.peer);
}

TEST(BridgeStatus, EachPublishIsTheWholeTableOfTheConnectionsOpenThen)
{
    BridgeStatusArea area = {};
    BridgeStatusArea copy;
    EXPECT_EQ(SnapshotResult::NotStatus, ReadStatusSnapshot(area, copy)) << "never published";

    BridgeTotals totals = BridgeTotalsAt("127.0.0.1:2217", true, 1797514200000ull);
    totals.accepted = 3;
    totals.resets = 1;
    std::vector<BridgeConnectionStatus> open(BRIDGE_STATUS_CONNECTIONS + 2);
    for (size_t i = 0; i < open.size(); ++i) {
        open[i].bytesToPeer = i;
    }
    PublishBridgeStatus(area, totals, open);
    copy = ReadBack(area);
    EXPECT_STREQ("127.0.0.1:2217", copy.totals.listening);
    EXPECT_EQ(1u, copy.totals.raw);
    EXPECT_EQ(1797514200000ull, copy.totals.startedAtMs);
    EXPECT_EQ(3u, copy.totals.accepted);
    EXPECT_EQ(1u, copy.totals.resets);
    // As many as the block holds, the first ones.
    EXPECT_EQ(BRIDGE_STATUS_CONNECTIONS, copy.totals.connectionCount);
    EXPECT_EQ(BRIDGE_STATUS_CONNECTIONS - 1, copy.connections[BRIDGE_STATUS_CONNECTIONS - 1].bytesToPeer);

    // Fewer open now: the count says so, whatever the entries beyond it hold.
    open.resize(1);
    open[0].bytesToPeer = 77;
    PublishBridgeStatus(area, totals, open);
    copy = ReadBack(area);
    EXPECT_EQ(1u, copy.totals.connectionCount);
    EXPECT_EQ(77u, copy.connections[0].bytesToPeer);
    EXPECT_EQ(BRIDGE_STATUS_VERSION, copy.header.version);
    EXPECT_EQ(sizeof(BridgeStatusArea), copy.header.size);
    EXPECT_EQ(0u, copy.header.sequence % 2);
}

}  // namespace
