// What a burst's notification costs as the registered clients grow: from the
// tick that makes the broker read waiting bytes until the first and the last
// client thread has WM_BROKER_DATA.
#pragma once

#include "bench_setup.h"

// Starts a broker of its own for each number of clients (1, 8, 64), and
// writes a row for each. Throws when a client cannot register or a
// notification does not come.
void ReportNotificationCosts(const BenchSetup& setup);
