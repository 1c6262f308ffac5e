#include "bridge_status.h"

BridgeConnectionStatus ConnectionStatusOf(const BridgeConnection& connection, uint64_t connectedAtMs)
{
    BridgeConnectionStatus entry = {};
    CopyAddress(entry.peer, sizeof entry.peer, connection.Peer().c_str());
    entry.connectedAtMs = connectedAtMs;
    entry.bytesToPeer = connection.BytesToPeer();
    entry.bytesFromPeer = connection.BytesFromPeer();
    entry.backlog = connection.Backlog().Size();
    return entry;
}

BridgeTotals BridgeTotalsAt(const std::string& listening, bool raw, uint64_t startedAtMs)
{
    BridgeTotals totals = {};
    CopyAddress(totals.listening, sizeof totals.listening, listening.c_str());
    totals.raw = raw ? 1u : 0u;
    totals.startedAtMs = startedAtMs;
    return totals;
}

void PublishBridgeStatus(BridgeStatusArea& area, const BridgeTotals& totals,
                         const std::vector<BridgeConnectionStatus>& open)
{
    const uint32_t count = open.size() < BRIDGE_STATUS_CONNECTIONS ? static_cast<uint32_t>(open.size())
                                                                   : BRIDGE_STATUS_CONNECTIONS;
    BeginStatusChange(area);
    area.totals = totals;
    area.totals.connectionCount = count;
    for (uint32_t i = 0; i < count; ++i) {
        area.connections[i] = open[i];
    }
    EndStatusChange(area);
}
