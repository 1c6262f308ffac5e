#include "status_block_win32.h"

#include "owned_handle_win32.h"

#include <windows.h>

#include <cstdio>

#include <utility>

namespace {

std::string StatusBlockName(int32_t portNumber)
{
    char name[40];
    StatusAreaName(portNumber, name, sizeof name);
    return name;
}

// 100 ns steps from 1601 to 1970.
const uint64_t FILETIME_AT_1970 = 116444736000000000ull;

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

StatusBlock::StatusBlock(std::string name, NamedMapping mapping)
    : m_name(std::move(name)), m_mapping(std::move(mapping))
{
}

StatusBlock StatusBlock::Create(int32_t portNumber)
{
    std::string name = StatusBlockName(portNumber);
    NamedMapping mapping = NamedMapping::Create(name, sizeof(BrokerStatusArea));
    return StatusBlock(std::move(name), std::move(mapping));
}

StatusBlock StatusBlock::Open(int32_t portNumber)
{
    std::string name = StatusBlockName(portNumber);
    NamedMapping mapping = NamedMapping::Open(name, sizeof(BrokerStatusArea), MappingAccess::Read);
    return StatusBlock(std::move(name), std::move(mapping));
}

uint64_t StatusClockMs()
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const uint64_t ticks = (uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
    return ticks > FILETIME_AT_1970 ? (ticks - FILETIME_AT_1970) / 10000 : 0;
}
