// A broker's serial line as the broker publishes it in its status block: the
// rate the port holds, the framing and flow control it was given, and whether
// the line is up or gone (a push broker takes a lost line back once it
// returns). Only a broker that answers the capability request with the
// status bit publishes it (BrokerInfo::status): one started with line
// settings or with --status.
#pragma once

#include "broker_info.h"
#include "client_error.h"  // what ReadBrokerLine throws
#include "port_settings.h"
#include "status_area.h"

#include <cstdint>

struct BrokerLine {
    int32_t baudRate = 0;  // as the port reads it back, which may differ from the one asked for
    PortSettings settings;
    bool push = false;
    bool up = true;            // false while the line is gone and the broker waits for it
    uint64_t changedAtMs = 0;  // when up last changed (or the broker started), ms since 1970 UTC
    uint32_t timesLost = 0;
    uint32_t timesBack = 0;
};

// The line in a whole snapshot of the block.
BrokerLine BrokerLineOf(const BrokerStatusArea& snapshot);

// Reads the line of a broker that publishes it; false, and line untouched,
// for a broker that does not (BrokerInfo::status false). Throws ClientError:
// System when the block cannot be opened, BadReply when it is not a status
// block this library knows or the broker never finishes writing it.
bool ReadBrokerLine(const BrokerInfo& broker, BrokerLine& line);

// "9600 7E1, flow none, DTR driver, RTS driver, up": for tables and logs.
std::string DescribeBrokerLine(const BrokerLine& line);
