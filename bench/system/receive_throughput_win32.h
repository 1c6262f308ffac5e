// Receive throughput, device to client: the stream written at the device end
// until a client holds every byte, beside a bare read loop at the port end;
// and what the broker's CPU spends on it, beside what the bare loop's does.
#pragma once

#include "bench_broker_win32.h"
#include "bench_setup.h"
#include "burst_source.h"
#include "line_end_win32.h"
#include "line_stream_win32.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A run of the bare read loop. Opens the port end itself, so no broker may
// hold it.
StreamRun BareReceive(const BenchSetup& setup);

// A run of a bare loop that waits as a push broker waits (a one-byte
// overlapped read kept pending, MsgWaitForMultipleObjectsEx on its event) and
// then reads what waits: the platform's floor under push mode. Opens the port
// end itself, so no broker may hold it. Throws when a byte was lost or
// garbled.
StreamRun BareWakeReceive(const BenchSetup& setup);

// The runs of one way of receiving through the broker.
struct ReceiveRates {
    std::vector<double> rates;       // bytes per second, one a run
    std::vector<double> cpuPerByte;  // the broker's CPU seconds per byte, one a run
    std::vector<double> serverCpuPerByte;  // the wineserver's, negative when unknown
    size_t bursts = 0;               // in which the last run's stream came
    uint64_t ticks = 0;              // WM_BROKER_TICKs the broker handled in the last run
};

// Writes the stream at the device end and takes it through `next` until the
// whole has come; adds the run to `into`. Throws when a byte was lost or
// garbled, or when no burst came within the benchmark's wait.
void MeasureBrokerReceive(const BenchSetup& setup, const BenchBroker& broker, const BurstSource& next,
                          LineEnd& device, ReceiveRates& into);

// The row of one way of receiving against the bare loop's rate, with its goal
// (a fraction of the bare rate).
void ReportReceiveRow(const BenchSetup& setup, const std::string& how, const ReceiveRates& rates,
                      double bareRate, double goal);

// The broker's CPU time per MB received in those runs against the bare read
// loop's reader's (which never rests), each with the wineserver's beside it.
void ReportReceiveCpuRow(const std::string& how, const ReceiveRates& rates, const std::vector<StreamRun>& bare);

// The bare loop woken by its port, for reference beside the busy one.
void ReportWakeReceiveRow(const std::vector<StreamRun>& wake, double bareRate);
