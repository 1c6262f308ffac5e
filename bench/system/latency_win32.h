// Latency, port to client: a few bytes written at the device end until a
// client holds them, beside a busy bare read loop at the port end.
#pragma once

#include "bench_setup.h"
#include "burst_source.h"
#include "line_end_win32.h"

#include <cstdint>
#include <string>
#include <vector>

// Seconds from each write until the bare loop has the bytes. Opens the port
// end itself, so no broker may hold it.
std::vector<double> BareLatencies(const BenchSetup& setup);

// Seconds from each write until `next` has handed out the bytes. The writes
// come at random moments against a client that ticks every tickMs. Throws
// when no burst came within the benchmark's wait.
std::vector<double> BrokerLatencies(const BenchSetup& setup, const BurstSource& next, LineEnd& device,
                                    uint32_t tickMs);

// The goal is a p99 within 0.2 ms beyond the tick interval.
void ReportLatencyRow(const std::string& how, const std::vector<double>& samples, uint32_t tickMs,
                      const std::vector<double>& bare);
