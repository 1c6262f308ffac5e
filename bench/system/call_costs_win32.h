// What the platform calls on the broker's and the library's paths cost, one
// by one: the profile behind the round-trip and throughput figures.
#pragma once

#include "bench_setup.h"
#include "peer_process_win32.h"

// Rows of the calls that the broker makes for every message beside the bare
// GetMessageA/PostThreadMessageA pair, those that the library's requests and
// waits add, the finest step of GetTickCount, and a read of waiting bytes
// from the port opened as each kind of broker opens it. Opens the port end
// itself, so no broker may hold it.
void ReportCallCosts(const BenchSetup& setup, const PeerProcess& peer);
