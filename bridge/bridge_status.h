// What a bridge publishes of its network connections in a block of its own
// (bridge_status_area.h), for broker_cli status and top to show beside the
// broker's clients: where it listens, how many connections it served, refused
// and reset, and each open one's peer, bytes each way and backlog. Only a
// bridge whose broker publishes its status publishes this. Portable: the
// block's contents are decided here and tested natively.
#pragma once

#include "bridge_connection.h"
#include "bridge_status_area.h"

#include <cstdint>
#include <string>
#include <vector>

// One open connection as the block shows it.
BridgeConnectionStatus ConnectionStatusOf(const BridgeConnection& connection, uint64_t connectedAtMs);

// What the bridge is, set once: where it listens, in which mode, since when.
BridgeTotals BridgeTotalsAt(const std::string& listening, bool raw, uint64_t startedAtMs);

// totals and the connections open now (the first BRIDGE_STATUS_CONNECTIONS
// of them) into area, as one change: a reader never sees a connection
// counted in one and missing from the other.
void PublishBridgeStatus(BridgeStatusArea& area, const BridgeTotals& totals,
                         const std::vector<BridgeConnectionStatus>& open);
