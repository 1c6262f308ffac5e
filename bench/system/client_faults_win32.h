// What one client in trouble costs the others: a registered client's receive
// throughput and latency while another registered client process has been
// killed, or is stopped (SIGSTOP on its wine process), beside the same broker
// in the same run while every client takes its notifications.
#pragma once

#include "bench_setup.h"

// Runs the figures through a broker of each kind in turn and writes their
// rows. Throws as the receive and latency figures do, and when a client in
// trouble cannot be set up.
void ReportClientFaults(const BenchSetup& setup);
