// The client protocol: what the broker does with each thread message, what it
// logs and what it answers. Decided here apart from the message queue and the
// port, so that every rule can be exercised without either.
#pragma once

#include "broker_protocol.h"
#include "serial_link.h"

#include <cstdint>

// A message as the protocol sees it: the number and its two 32-bit parameters.
// In every request wParam is the thread that gets the reply.
struct BrokerMessage {
    uint32_t message;
    uint32_t wParam;
    uint32_t lParam;
};

// What the broker answers with and how it reads its port: fixed for its whole run.
struct BrokerSettings {
    int32_t portNumber;
    int32_t baudRate;
    // Push mode: the broker reads its port as bytes arrive and says so to
    // the capability request; without it, that request is a message the
    // broker does not know.
    bool push = false;
    // The broker publishes its line in the status block (status_area.h) and
    // says so to the capability request, which it then answers in either mode.
    bool status = false;
    // --stay: the last client's unregistration leaves the broker serving
    // (it still logs "NO CLIENT!"); only a quit ends it.
    bool stay = false;
};

enum class MessageOutcome {
    Serve,     // go on: poll the port, take the next message
    Dispatch,  // a number the broker does not know: hand the record to the system, then go on
    End        // leave the loop for the exit path, without a poll
};

// Handles one message: logs its line, acts on the client table, the shared
// block's send buffer and the port, and posts the reply. A write that the
// port gave up at its bound is logged and answered with what went out before.
// Needs g_sharedArea.
MessageOutcome HandleMessage(const BrokerMessage& msg, const BrokerSettings& settings,
                             SerialLink& port);
