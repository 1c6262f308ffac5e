// What a process holds in memory, as the system tells it: the soak watches
// the broker's for growth, the benchmark sets it beside an idle process's.
// Portable; process_memory_win32.h takes the samples.
#pragma once

#include <cstdint>

struct ProcessMemory {
    uint64_t workingSet = 0;
    uint64_t peakWorkingSet = 0;
    uint64_t pagefile = 0;  // private bytes, as the page file backs them
};
