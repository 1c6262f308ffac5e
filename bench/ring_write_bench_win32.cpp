// RingWrite against a plain memcpy of the same bytes, under wine, into the
// real paging-file block that the broker maps. Google Benchmark is not built
// for mingw here, so this is a small harness of its own: rounds of the two in
// turn, each round long enough to swamp the clock's grain, and the median of
// the rounds' ratios.
//
//   ring_write_bench [--quick]
#include "bench_quick.h"
#include "bench_report.h"
#include "bench_stats.h"
#include "clock_win32.h"
#include "shared_block_win32.h"
#include "shared_port_area.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Scale {
    int rounds;
    int piecesPerRound;
};
const Scale FULL = {31, 4000};  // 41 MB a round
const Scale QUICK = {3, 400};
const int32_t FIRST_POS = 5000;  // not a multiple of the piece: pieces get split at the end
// A block name of its own, so that no broker of the same prefix shares it.
const int BENCH_PORT_NUMBER = 97;

uint8_t g_piece[READ_CHUNK];

double RingWriteRate(int pieces)
{
    g_sharedArea->WritePos = FIRST_POS;
    const double start = Seconds();
    for (int i = 0; i < pieces; ++i) {
        RingWrite(g_piece, READ_CHUNK);
    }
    return pieces * static_cast<double>(READ_CHUNK) / (Seconds() - start);
}

double MemcpyRate(int pieces)
{
    int32_t pos = FIRST_POS;
    const double start = Seconds();
    for (int i = 0; i < pieces; ++i) {
        std::memcpy(g_sharedArea->RingData + pos, g_piece, READ_CHUNK);
        pos = (pos + READ_CHUNK) % (RING_SIZE - READ_CHUNK);
    }
    return pieces * static_cast<double>(READ_CHUNK) / (Seconds() - start);
}

// The build's processor, for the row: the same program is built for both.
const char* Architecture() { return sizeof(void*) == 8 ? "x86_64" : "i686"; }

}  // namespace

int main(int argc, char** argv)
{
    const Scale scale = TakeQuickOption(argc, argv) ? QUICK : FULL;
    const SharedBlock block = SharedBlock::Create(BENCH_PORT_NUMBER);
    if (block.Area() == nullptr) {
        std::fprintf(stderr, "ring_write_bench: %s\n", block.Describe().c_str());
        return 1;
    }
    g_sharedArea = block.Area();
    for (size_t i = 0; i < sizeof g_piece; ++i) {
        g_piece[i] = static_cast<uint8_t>(i * 7u);
    }
    // Every page of the block is touched before the first round that counts.
    RingWriteRate(scale.piecesPerRound);
    MemcpyRate(scale.piecesPerRound);
    std::vector<double> ring, copy, ratios;
    for (int round = 0; round < scale.rounds; ++round) {
        ring.push_back(RingWriteRate(scale.piecesPerRound));
        copy.push_back(MemcpyRate(scale.piecesPerRound));
        // Next to each other in time, the two are disturbed alike by a busy machine.
        ratios.push_back(ring.back() / copy.back());
    }
    const double ringRate = Median(ring), copyRate = Median(copy);
    const double ratio = Median(ratios);
    std::fprintf(stderr, "ring_write_bench: RingWrite %.2f GB/s, memcpy %.2f GB/s (medians of %d rounds)\n",
                 ringRate / 1e9, copyRate / 1e9, scale.rounds);
    ReportRow("RingWrite, " + std::to_string(READ_CHUNK) + "-byte pieces, wine " + Architecture() +
                  " (own harness, mapped block)",
              Fixed(ringRate / 1e9, 1) + " GB/s", "memcpy " + Fixed(copyRate / 1e9, 1) + " GB/s",
              Fixed(ratio, 3), ">= 0.95", Verdict(ratio >= 0.95));
    return 0;
}
