#include "broker_log_win32.h"

#include "bench_broker_win32.h"
#include "owned_handle_win32.h"

#include <windows.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

OwnedHandle OpenLog()
{
    // The broker holds it open for appending all the while.
    return OwnedHandle(CreateFileA(BrokerLogPath().c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, NULL));
}

uint64_t LogSize(const OwnedHandle& log)
{
    LARGE_INTEGER size = {};
    if (!log || !GetFileSizeEx(log.Get(), &size)) {
        return 0;  // no broker has logged yet
    }
    return static_cast<uint64_t>(size.QuadPart);
}

}  // namespace

BrokerLogMark::BrokerLogMark() : m_offset(LogSize(OpenLog())) {}

LogCounts BrokerLogMark::Since() const
{
    const OwnedHandle log = OpenLog();
    if (!log) {
        throw std::runtime_error("cannot open the broker log (error " + std::to_string(GetLastError()) + ")");
    }
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(m_offset);
    if (!SetFilePointerEx(log.Get(), at, NULL, FILE_BEGIN)) {
        throw std::runtime_error("cannot seek in the broker log (error " + std::to_string(GetLastError()) + ")");
    }
    LogCounts counts;
    std::string line;
    std::vector<char> buffer(65536);
    DWORD got = 0;
    while (ReadFile(log.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, NULL) && got > 0) {
        for (DWORD i = 0; i < got; ++i) {
            if (buffer[i] != '\n') {
                line += buffer[i];
                continue;
            }
            ++counts.lines;
            if (line == "_") {
                ++counts.ticks;
            } else if (line.compare(0, 6, "Read: ") == 0) {
                ++counts.reads;
            }
            line.clear();
        }
    }
    return counts;
}
