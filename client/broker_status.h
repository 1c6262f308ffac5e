// Everything a broker publishes in its status block, read whole: its line,
// what it has counted since it started (bytes each way, bursts, requests by
// kind) and every client in its table, in table order. ReadBrokerLine
// (broker_line.h) reads only the line out of the same block; a program that
// shows more than the line reads the whole snapshot here.
#pragma once

#include "broker_info.h"
#include "client_error.h"  // what ReadBrokerStatus throws
#include "status_area.h"

// Fills snapshot with one whole snapshot of the status block of a broker
// that publishes it (some 18 KB: a copy, never a view of the live block);
// false, and snapshot untouched, for a broker that does not (BrokerInfo::status
// false). Throws ClientError as ReadBrokerLine does: System when the block
// cannot be opened, BadReply when it is not a status block this library knows
// or the broker never finishes writing it. BrokerClient::Status reads the same
// through the block its client has mapped.
bool ReadBrokerStatus(const BrokerInfo& broker, BrokerStatusArea& snapshot);
