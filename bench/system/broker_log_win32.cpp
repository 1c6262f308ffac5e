#include "broker_log_win32.h"

#include "bench_broker_win32.h"
#include "growing_file_win32.h"

#include <windows.h>

#include <stdexcept>
#include <string>

BrokerLogMark::BrokerLogMark() : m_offset(FileEnd(BrokerLogPath())) {}

BrokerLogTally BrokerLogMark::Since() const
{
    uint64_t at = m_offset;
    std::string text;
    if (!ReadFileFrom(BrokerLogPath(), at, text)) {
        throw std::runtime_error("cannot read the broker log (error " + std::to_string(GetLastError()) + ")");
    }
    BrokerLogTally tally;
    tally.Feed(text);
    return tally;
}
