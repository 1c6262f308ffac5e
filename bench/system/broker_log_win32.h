// What the benchmark's brokers logged between two moments of a run: the log
// tells how often a broker woke and for what, which a CPU figure alone does
// not. Every line of a message or a poll reaches the file before the broker
// waits again, so a count taken while it waits is whole.
#pragma once

#include "broker_log_tally.h"

#include <cstdint>

class BrokerLogMark {
public:
    // Marks the log's present end (BrokerLogPath()).
    BrokerLogMark();
    // What was appended since the mark: lines, ticks ("_") and reads
    // ("Read: ...") among the rest. Throws std::runtime_error when the log
    // cannot be read.
    BrokerLogTally Since() const;

private:
    uint64_t m_offset;
};
