// A network bridge's own status block, "TALVIREN_<port number>_BRIDGE_<thread
// id>": the connections of a bridge serving the broker on that port, the
// thread id being the one it registered with, so that whoever reads the
// broker's client table finds each bridge's block from its entry there,
// without knowing where it listens. Only the bridge writes it, and only a
// bridge whose broker publishes its status makes it; the bridge's own
// connections are nothing the broker knows of, so they cannot go in the
// broker's block, which only the broker writes. Whole snapshots under a
// sequence number (snapshot_sequence.h), as the broker's block: the bridge
// changes it between BeginStatusChange and EndStatusChange, readers copy it
// with ReadStatusSnapshot.
#pragma once

#include "snapshot_sequence.h"

#include <cstddef>
#include <cstdint>
#include <string>

const uint32_t BRIDGE_STATUS_MAGIC = 0x52424250;  // "PBBR" in memory
const uint32_t BRIDGE_STATUS_VERSION = 1;

// Room for the most connections a bridge serves (its --max-clients limit).
const uint32_t BRIDGE_STATUS_CONNECTIONS = 64;
// "[ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255]:65535" and its end.
const size_t BRIDGE_ADDRESS_SIZE = 56;

struct BridgeTotals {
    char listening[BRIDGE_ADDRESS_SIZE];  // the address it listens on, zero-ended
    uint64_t startedAtMs;  // ms since 1970, UTC
    uint64_t accepted;     // connections served since it started
    uint64_t refused;      // closed as they came, beyond --max-clients
    uint64_t resets;       // reset because they fell more than --backlog bytes behind
    uint32_t raw;          // 1: bytes as they are; 0: telnet with RFC 2217
    uint32_t connectionCount;  // entries of connections[] in use
};

// One connection open now.
struct BridgeConnectionStatus {
    char peer[BRIDGE_ADDRESS_SIZE];  // its address, as the bridge's log names it
    uint64_t connectedAtMs;          // ms since 1970, UTC
    uint64_t bytesToPeer;            // taken by its socket
    uint64_t bytesFromPeer;          // as they came off its socket
    uint64_t backlog;                // owed to it and not yet taken by its socket
};

struct BridgeStatusArea {
    static constexpr uint32_t MAGIC = BRIDGE_STATUS_MAGIC;
    static constexpr uint32_t VERSION = BRIDGE_STATUS_VERSION;

    StatusHeader header;
    BridgeTotals totals;
    BridgeConnectionStatus connections[BRIDGE_STATUS_CONNECTIONS];
};

// Read by broker_cli of either build (32 and 64 bits) by offset.
static_assert(offsetof(BridgeStatusArea, totals) == 16, "totals offset");
static_assert(offsetof(BridgeTotals, startedAtMs) == 56, "startedAtMs offset");
static_assert(offsetof(BridgeTotals, accepted) == 64 && offsetof(BridgeTotals, resets) == 80, "totals offsets");
static_assert(offsetof(BridgeTotals, raw) == 88, "raw offset");
static_assert(offsetof(BridgeTotals, connectionCount) == 92, "connectionCount offset");
static_assert(sizeof(BridgeTotals) == 96, "totals size");
static_assert(offsetof(BridgeStatusArea, connections) == 112, "connections offset");
static_assert(offsetof(BridgeConnectionStatus, connectedAtMs) == 56, "connectedAtMs offset");
static_assert(offsetof(BridgeConnectionStatus, backlog) == 80, "backlog offset");
static_assert(sizeof(BridgeConnectionStatus) == 88, "connection entry size");
static_assert(sizeof(BridgeStatusArea) == 112 + 88 * BRIDGE_STATUS_CONNECTIONS, "bridge block size");

// "TALVIREN_<portNumber>_BRIDGE_<threadId>".
std::string BridgeStatusAreaName(int32_t portNumber, uint32_t threadId);

// Copies text into a zero-ended field of size bytes, cut to fit.
void CopyAddress(char* field, size_t size, const char* text);

// The entries of a snapshot's connections[] to read: its count, but never
// past the table, whatever the block said.
uint32_t ConnectionsIn(const BridgeStatusArea& bridge);
