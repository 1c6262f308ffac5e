// RingWrite against a plain memcpy of the same bytes, under wine, into the
// real paging-file block that the broker maps. Google Benchmark is not built
// for mingw here, so this is a small harness of its own: rounds of the two in
// turn, each round long enough to swamp the clock's grain, and the median of
// the rounds' ratios.
#include "bench_clock_win32.h"
#include "bench_stats.h"
#include "shared_port_area.h"
#include "shared_block_win32.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const int ROUNDS = 31;
const int PIECES_PER_ROUND = 4000;  // 41 MB a round
const int32_t FIRST_POS = 5000;     // not a multiple of the piece: pieces get split at the end
// A block name of its own, so that no broker of the same prefix shares it.
const int BENCH_PORT_NUMBER = 97;

uint8_t g_piece[READ_CHUNK];

double RingWriteRate()
{
    g_sharedArea->WritePos = FIRST_POS;
    const double start = Seconds();
    for (int i = 0; i < PIECES_PER_ROUND; ++i) {
        RingWrite(g_piece, READ_CHUNK);
    }
    return PIECES_PER_ROUND * static_cast<double>(READ_CHUNK) / (Seconds() - start);
}

double MemcpyRate()
{
    int32_t pos = FIRST_POS;
    const double start = Seconds();
    for (int i = 0; i < PIECES_PER_ROUND; ++i) {
        std::memcpy(g_sharedArea->RingData + pos, g_piece, READ_CHUNK);
        pos = (pos + READ_CHUNK) % (RING_SIZE - READ_CHUNK);
    }
    return PIECES_PER_ROUND * static_cast<double>(READ_CHUNK) / (Seconds() - start);
}

}  // namespace

int main()
{
    const SharedBlock block = SharedBlock::Create(BENCH_PORT_NUMBER);
    if (block.Area() == nullptr) {
        std::fprintf(stderr, "ring_write_bench: %s\n", block.Describe().c_str());
        return 1;
    }
    g_sharedArea = block.Area();
    for (size_t i = 0; i < sizeof g_piece; ++i) {
        g_piece[i] = static_cast<uint8_t>(i * 7u);
    }
    RingWriteRate();  // every page of the block touched before the first round counts
    MemcpyRate();
    std::vector<double> ring, copy, ratios;
    for (int round = 0; round < ROUNDS; ++round) {
        ring.push_back(RingWriteRate());
        copy.push_back(MemcpyRate());
        // Next to each other in time, the two are disturbed alike by a busy machine.
        ratios.push_back(ring.back() / copy.back());
    }
    const double ringRate = Median(ring), copyRate = Median(copy);
    const double ratio = Median(ratios);
    std::fprintf(stderr, "ring_write_bench: RingWrite %.2f GB/s, memcpy %.2f GB/s (medians of %d rounds)\n",
                 ringRate / 1e9, copyRate / 1e9, ROUNDS);
    ReportRow("RingWrite, 10240-byte pieces, wine x86_64 (own harness, mapped block)",
              Fixed(ringRate / 1e9, 1) + " GB/s", "memcpy " + Fixed(copyRate / 1e9, 1) + " GB/s",
              Fixed(ratio, 3), ">= 0.95", Verdict(ratio >= 0.95));
    return 0;
}
