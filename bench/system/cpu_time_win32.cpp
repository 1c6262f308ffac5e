#include "cpu_time_win32.h"

#include "owned_handle_win32.h"
#include "proc_stat.h"

#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

double Seconds(const FILETIME& time)
{
    ULARGE_INTEGER value;
    value.LowPart = time.dwLowDateTime;
    value.HighPart = time.dwHighDateTime;
    return static_cast<double>(value.QuadPart) / 1e7;
}

std::runtime_error Failure(const std::string& what)
{
    return std::runtime_error(what + " (error " + std::to_string(GetLastError()) + ")");
}

}  // namespace

double ThreadCpuSeconds(HANDLE thread)
{
    FILETIME created, ended, kernel, user;
    if (!GetThreadTimes(thread, &created, &ended, &kernel, &user)) {
        throw Failure("GetThreadTimes failed");
    }
    return Seconds(kernel) + Seconds(user);
}

double ProcessCpuSeconds(uint32_t processId)
{
    const OwnedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (!snapshot) {
        throw Failure("CreateToolhelp32Snapshot failed");
    }
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    double total = 0;
    for (BOOL more = Thread32First(snapshot.Get(), &entry); more; more = Thread32Next(snapshot.Get(), &entry)) {
        if (entry.th32OwnerProcessID != processId) {
            continue;
        }
        const OwnedHandle thread(OpenThread(THREAD_QUERY_INFORMATION, FALSE, entry.th32ThreadID));
        if (!thread) {
            // One that ended since the list was taken (87 under wine) has
            // nothing more to add.
            if (GetLastError() == ERROR_INVALID_PARAMETER) {
                continue;
            }
            throw Failure("cannot open thread " + std::to_string(entry.th32ThreadID));
        }
        total += ThreadCpuSeconds(thread.Get());
    }
    return total;
}

uint32_t WineserverPid()
{
    const char* pid = std::getenv("BENCH_WINESERVER_PID");
    return pid == nullptr ? 0 : static_cast<uint32_t>(std::strtoul(pid, nullptr, 10));
}

bool WineserverCpuSeconds(double& seconds)
{
    const uint32_t pid = WineserverPid();
    if (pid == 0) {
        return false;
    }
    const std::string path = "Z:\\proc\\" + std::to_string(pid) + "\\stat";
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    char text[1024];
    const size_t size = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[size] = '\0';
    // In clock ticks of 1/100 s.
    unsigned long long ticks = 0;
    if (!CpuTicksOfProcStat(text, ticks)) {
        return false;
    }
    seconds = static_cast<double>(ticks) / 100.0;
    return true;
}
