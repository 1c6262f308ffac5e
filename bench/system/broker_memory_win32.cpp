#include "broker_memory_win32.h"

#include "bench_report.h"
#include "bench_setup.h"
#include "broker_protocol.h"
#include "process_memory_win32.h"

#include <windows.h>

#include <stdexcept>
#include <string>

namespace {

ProcessMemory MemoryOf(HANDLE process)
{
    ProcessMemory memory;
    if (!SampleMemory(process, memory)) {
        throw std::runtime_error("GetProcessMemoryInfo failed (error " + std::to_string(GetLastError()) + ")");
    }
    return memory;
}

// The block's size in whole pages, as the working set counts it.
double BlockPages()
{
    SYSTEM_INFO system = {};
    GetSystemInfo(&system);
    const double page = static_cast<double>(system.dwPageSize);
    return page * static_cast<double>((static_cast<DWORD>(SHARED_AREA_SIZE) + system.dwPageSize - 1) /
                                      system.dwPageSize);
}

}  // namespace

void ReportBrokerMemory(const BenchBroker& broker, const PeerProcess& idle)
{
    const ProcessMemory brokerMemory = MemoryOf(broker.Process());
    const ProcessMemory idleMemory = MemoryOf(idle.Process());
    const double brokerSet = static_cast<double>(brokerMemory.workingSet);
    const double idleSet = static_cast<double>(idleMemory.workingSet);
    // Wine reports no private bytes for another process (0), so the working
    // set is the measure.
    Progress("broker working set " + KB(brokerSet) + " (peak " +
             KB(static_cast<double>(brokerMemory.peakWorkingSet)) + "); idle peer working set " + KB(idleSet) +
             " (peak " + KB(static_cast<double>(idleMemory.peakWorkingSet)) + ")");
    const double own = brokerSet - idleSet - BlockPages();
    ReportRow("broker memory besides the shared block: working set minus an idle wine process's minus the "
              "block's pages (absolute: " + KB(brokerSet) + ")",
              KB(own), "idle process " + KB(idleSet), "-", "< 1024 KB", Verdict(own < 1024.0 * 1024.0));
}
