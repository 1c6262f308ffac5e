#include "status_block_win32.h"

#include <windows.h>

namespace {

// 100 ns steps from 1601 to 1970.
const uint64_t FILETIME_AT_1970 = 116444736000000000ull;

}  // namespace

StatusMapping StatusMapping::Make(const std::string& name, uint32_t size)
{
    return StatusMapping(name, NamedMapping::Create(name, size));
}

StatusMapping StatusMapping::OpenForReading(const std::string& name, uint32_t size)
{
    return StatusMapping(name, NamedMapping::Open(name, size, MappingAccess::Read));
}

uint64_t StatusClockMs()
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const uint64_t ticks = (uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
    return ticks > FILETIME_AT_1970 ? (ticks - FILETIME_AT_1970) / 10000 : 0;
}
