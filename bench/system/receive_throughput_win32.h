// Receive throughput, device to client: the stream written at the device end
// until a client holds every byte, beside a bare read loop at the port end.
#pragma once

#include "bench_setup.h"
#include "burst_source.h"
#include "line_end_win32.h"

#include <cstddef>
#include <string>
#include <vector>

// The bare read loop's bytes per second. Opens the port end itself, so no
// broker may hold it.
double BareReceiveRate(const BenchSetup& setup);

// The runs of one way of receiving through the broker.
struct ReceiveRates {
    std::vector<double> rates;  // bytes per second, one a run
    size_t bursts = 0;          // in which the last run's stream came
};

// Writes the stream at the device end and takes it through `next` until the
// whole has come; adds the run to `into`. Throws when a byte was lost or
// garbled, or when no burst came within the benchmark's wait.
void MeasureBrokerReceive(const BenchSetup& setup, const BurstSource& next, LineEnd& device, ReceiveRates& into);

void ReportReceiveRow(const BenchSetup& setup, const std::string& how, const ReceiveRates& rates,
                      double bareRate);
