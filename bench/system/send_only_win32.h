// The library's send loop alone, through a push broker, for a benchmark of
// something built on it (tools/bench-bridge.sh) to set beside its own figures
// from the same run, without the whole system benchmark around it.
#pragma once

#include "bench_setup.h"

// Prints the row of BrokerClient::Send in requests of the send buffer's size
// to a push broker, as the full run prints it (the median of the scale's
// throughput runs, beside a bare write loop). Returns the exit status.
int RunSendOnly(const BenchSetup& setup);
