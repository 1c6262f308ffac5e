// The broker's memory beside an idle wine process's: what it keeps besides
// the shared block.
#pragma once

#include "bench_broker_win32.h"
#include "peer_process_win32.h"

// Writes the row. Take it after megabytes have gone through the ring, so that
// every page of the block counts in the broker's working set. Throws when the
// system will not tell a process's memory.
void ReportBrokerMemory(const BenchBroker& broker, const PeerProcess& idle);
