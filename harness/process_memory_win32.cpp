#include "process_memory_win32.h"

#include <psapi.h>

bool SampleMemory(HANDLE process, ProcessMemory& memory)
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(process, &counters, sizeof counters)) {
        return false;
    }
    memory.workingSet = counters.WorkingSetSize;
    memory.peakWorkingSet = counters.PeakWorkingSetSize;
    memory.pagefile = counters.PagefileUsage;
    return true;
}
