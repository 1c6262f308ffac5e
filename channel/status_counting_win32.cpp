#include "status_counting_win32.h"

#include "owned_handle_win32.h"
#include "status_block_win32.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

void DescribeThread(uint32_t threadId, uint32_t& processId, char* exeName, size_t size)
{
    processId = 0;
    exeName[0] = '\0';
    OwnedHandle thread(OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, threadId));
    if (!thread) {
        return;
    }
    processId = GetProcessIdOfThread(thread.Get());
    OwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    char path[MAX_PATH];
    DWORD length = MAX_PATH;
    if (!process || !QueryFullProcessImageNameA(process.Get(), 0, path, &length)) {
        return;
    }
    const std::string full(path, length);
    std::snprintf(exeName, size, "%s", full.substr(full.find_last_of("\\/") + 1).c_str());
}

}  // namespace

StatusSystem Win32StatusSystem()
{
    return {DescribeThread, StatusClockMs};
}
