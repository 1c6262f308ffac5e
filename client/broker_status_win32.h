// The status block as the library's Windows side reads it.
#pragma once

#include "broker_line.h"
#include "broker_status.h"
#include "status_block_win32.h"

// Opens the block of a broker that publishes it; throws ClientError(System)
// when it cannot be opened.
StatusBlock OpenStatusOf(const BrokerInfo& broker);

// Copies the block's current snapshot whole into snapshot; throws as
// ReadBrokerStatus does.
void ReadSnapshotFrom(const StatusBlock& block, BrokerStatusArea& snapshot);

// The line in the block's current snapshot; throws as ReadBrokerLine does.
BrokerLine ReadLineFrom(const StatusBlock& block);
