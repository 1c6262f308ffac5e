// What one run of the system benchmark works with: the two ends of the
// virtual line, the broker's program, and how many samples each figure takes.
// Portable; header only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

struct BenchScale {
    size_t streamBytes;     // moved in each throughput run
    int throughputRuns;     // of each kind, in each pass
    int roundTripBlocks;    // blocks of each kind of request, taken in turn
    int roundTripBlock;     // requests in a block
    int latencySamples;     // writes timed for each way of receiving
    int notifyRounds;       // bursts timed for each number of listeners
    int callsPerCost;       // calls in each of the five timed rounds of a platform call
    double silenceSeconds;  // a broker with idle clients is watched this long
    // A push broker's line taken away and put back: its CPU time is watched
    // while the line is gone this long, then the line comes back this many
    // times, each after being gone the last figure's seconds.
    double goneCpuSeconds;
    int lineReturns;
    double goneSeconds;
};

// The figures of docs/benchmarks.md come from the full scale; the quick one
// only shows that every part runs to its end.
const BenchScale FULL_SCALE = {8u << 20, 3, 20, 100, 150, 40, 2000, 10.0, 30.0, 5, 11.0};
const BenchScale QUICK_SCALE = {256u << 10, 1, 2, 20, 10, 3, 200, 1.0, 2.0, 1, 1.5};

struct BenchSetup {
    std::string portName;    // the broker's end of the line (\\.\COM17)
    std::string deviceName;  // its far end, where the device is played (\\.\COM117)
    std::string brokerExe = "port_broker.exe";  // a file beside system_bench.exe
    BenchScale scale = FULL_SCALE;
};

const int32_t BENCH_BAUD = 115200;
// The longest any one wait of the benchmark may last before the run fails.
const uint32_t BENCH_WAIT_MS = 20000;

// Progress goes to standard error: standard output holds only result rows.
inline void Progress(const std::string& text)
{
    std::fprintf(stderr, "system_bench: %s\n", text.c_str());
    std::fflush(stderr);
}
