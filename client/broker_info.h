// A running broker as it answered a query. Portable, so that choosing among
// brokers is decided and tested without Windows.
#pragma once

#include <cstdint>

struct BrokerInfo {
    uint32_t processId = 0;  // 0 when the system would not say
    uint32_t threadId = 0;   // its main thread, to which requests go
    int32_t portNumber = 0;  // names its shared block
    int32_t baudRate = 0;    // as it was started with
    // It reads its port as bytes arrive (started with --push), so its clients
    // need not tick it. Known only from the broker's own answer to the
    // capability request, never guessed from what it posts.
    bool push = false;
    // It publishes its line (settings, up or down) in its status block, so
    // ReadBrokerLine and BrokerClient::Line can tell it. Known, like push,
    // only from its answer to the capability request.
    bool status = false;
};
