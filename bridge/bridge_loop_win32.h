// The bridge's one thread: it waits on the broker's end, a stop request, the
// sockets' network events and its message queue (where the broker announces
// bursts) in one wait, and moves bytes between the broker and the network
// clients without ever blocking on a socket.
#pragma once

#include "bridge_args.h"
#include "bridge_status_area.h"
#include "broker_client.h"
#include "winsock_win32.h"

#include <windows.h>

// Where the bridge publishes its connections, before each wait, so that
// what a reader sees is never older than the last event: area null when its
// broker publishes no status, and then the bridge publishes none either.
struct BridgePublishing {
    BridgeStatusArea* area = nullptr;
    BridgeTotals totals = {};  // where it listens, in which mode, since when
};

// Serves clients that connect to listener (a listening socket, which the
// loop makes non-blocking) through client, which must be registered, until
// the broker ends (EXIT_NO_BROKER) or stopRequest is set (EXIT_DONE); every
// connection is closed, with a log line, before it returns. Writes its log
// to standard output, and why it ends, if not asked to, to standard error.
int RunBridgeLoop(BrokerClient& client, OwnedSocket listener, const BridgeOptions& options,
                  HANDLE stopRequest, const BridgePublishing& publishing);
