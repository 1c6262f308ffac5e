// A push broker's line that goes away and comes back (its virtual line
// stopped and started again): what the broker spends while the line is gone,
// and how soon after the line's return a client holds its first byte, with
// the broker's back-off at its limit (an attempt a second).
#pragma once

#include "bench_setup.h"

#include <vector>

// Measures both and writes their rows. wakeLatencies: the bare loop woken by
// its port, of which the broker's first read after the return is made. Opens
// the port end itself first, so no broker may hold it. Throws when the line
// cannot be stopped or started, or the broker does not take it back.
void ReportLineReturn(const BenchSetup& setup, const std::vector<double>& wakeLatencies);
