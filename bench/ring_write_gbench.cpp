// RingWrite against a plain memcpy of the same bytes, natively, with Google
// Benchmark. The ring lives in a shared anonymous mapping, as close as Linux
// comes to the broker's paging-file block. The two are registered in turn,
// many times over, so that drift in a shared machine's speed falls on both
// alike; the figure is the median of the rounds' ratios.
//
//   ring_write_gbench [--quick] [Google Benchmark options]
#include "bench_quick.h"
#include "bench_report.h"
#include "bench_stats.h"
#include "shared_port_area.h"

#include <benchmark/benchmark.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

struct Scale {
    int rounds;
    double minSeconds;  // of each run
};
const Scale FULL = {31, 0.05};
const Scale QUICK = {3, 0.01};
// Not a multiple of READ_CHUNK: every fortieth piece is split at the ring's end.
const int32_t FIRST_POS = 5000;

uint8_t g_piece[READ_CHUNK];

void BM_RingWrite(benchmark::State& state)
{
    g_sharedArea->WritePos = FIRST_POS;
    for (auto _ : state) {
        benchmark::DoNotOptimize(RingWrite(g_piece, READ_CHUNK));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * READ_CHUNK);
}

void BM_Memcpy(benchmark::State& state)
{
    int32_t pos = FIRST_POS;
    for (auto _ : state) {
        std::memcpy(g_sharedArea->RingData + pos, g_piece, READ_CHUNK);
        benchmark::ClobberMemory();
        pos = (pos + READ_CHUNK) % (RING_SIZE - READ_CHUNK);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * READ_CHUNK);
}

// Keeps each run's bytes per second by benchmark name, and shows the usual
// console lines on standard error so that standard output holds only rows.
class RateReporter : public benchmark::ConsoleReporter {
public:
    // No colours: the console lines end up in a log file.
    RateReporter() : ConsoleReporter(OO_Tabular) {}

    std::map<std::string, std::vector<double> > rates;

    void ReportRuns(const std::vector<Run>& reports) override
    {
        for (const Run& run : reports) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0) {
                const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
                rates[run.run_name.function_name].push_back(READ_CHUNK / seconds);
            }
        }
        ConsoleReporter::ReportRuns(reports);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    const Scale scale = TakeQuickOption(argc, argv) ? QUICK : FULL;
    void* block = mmap(nullptr, sizeof(SharedPortArea), PROT_READ | PROT_WRITE,
                       MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) {
        std::cerr << "cannot map the block\n";
        return 1;
    }
    g_sharedArea = static_cast<SharedPortArea*>(block);
    for (size_t i = 0; i < sizeof g_piece; ++i) {
        g_piece[i] = static_cast<uint8_t>(i * 7u);
    }
    for (int round = 0; round < scale.rounds; ++round) {
        benchmark::RegisterBenchmark("RingWrite", BM_RingWrite)->MinTime(scale.minSeconds);
        benchmark::RegisterBenchmark("memcpy", BM_Memcpy)->MinTime(scale.minSeconds);
    }
    benchmark::Initialize(&argc, argv);
    RateReporter reporter;
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // Each round's two runs lie next to each other in time: their ratio is
    // what a busy machine disturbs least.
    const std::vector<double>& ringRates = reporter.rates["RingWrite"];
    const std::vector<double>& copyRates = reporter.rates["memcpy"];
    std::vector<double> ratios;
    for (size_t i = 0; i < ringRates.size() && i < copyRates.size(); ++i) {
        ratios.push_back(ringRates[i] / copyRates[i]);
    }
    const double ring = Median(ringRates), copy = Median(copyRates);
    const double ratio = Median(ratios);
    ReportRow("RingWrite, " + std::to_string(READ_CHUNK) + "-byte pieces, native (Google Benchmark)", Fixed(ring / 1e9, 1) + " GB/s",
              "memcpy " + Fixed(copy / 1e9, 1) + " GB/s", Fixed(ratio, 3), ">= 0.95",
              Verdict(ratio >= 0.95));
    munmap(block, sizeof(SharedPortArea));
    return 0;
}
