// Latency, port to client: a few bytes written at the device end until a
// client holds them, beside a busy bare read loop at the port end and a bare
// loop woken by its port as a push broker is.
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

// Seconds from each write until a bare loop that waits as a push broker
// waits (a one-byte overlapped read kept pending, MsgWaitForMultipleObjectsEx
// on its event and the queue) has woken and holds the bytes: the platform's
// floor under push mode. Opens the port end itself, so no broker may hold it.
std::vector<double> WakeLatencies(const BenchSetup& setup);

// Seconds from each write until this thread has woken to a post from another
// process, bench_peer.exe woken by its port, that it read the bytes: the
// floor of any broker that tells a client of a burst (a push broker's path
// less the broker's own work). Opens the port end in that process, so no
// broker may hold it.
std::vector<double> WakePostLatencies(const BenchSetup& setup);

// Seconds from each write until `next` has handed out the bytes. The writes
// come at random moments 1 to spreadMs + 1 ms apart: for a client that ticks,
// its tick interval, so that they fall at random against its ticks. Throws
// when no burst came within the benchmark's wait.
std::vector<double> BrokerLatencies(const BenchSetup& setup, const BurstSource& next, LineEnd& device,
                                    uint32_t spreadMs);

// The goal is a p99 within 0.2 ms beyond the tick interval.
void ReportLatencyRow(const std::string& how, const std::vector<double>& samples, uint32_t tickMs,
                      const std::vector<double>& bare);

// A client of a push broker: the goal is a median within 0.15 ms and a p99
// within 0.3 ms of the bare read loop's.
void ReportPushLatencyRow(const std::string& how, const std::vector<double>& samples,
                          const std::vector<double>& bare);

// The bare loop woken by its port, for reference beside the busy one.
void ReportWakeLatencyRow(const std::vector<double>& samples, const std::vector<double>& bare);

// The bare loop woken by its port that posts to another process, and a push
// broker's client against it: median within 0.1 ms, p99 no worse.
void ReportWakePostLatencyRow(const std::vector<double>& samples, const std::vector<double>& bare);
void ReportPushAgainstFloorRow(const std::string& how, const std::vector<double>& samples,
                               const std::vector<double>& floor);
