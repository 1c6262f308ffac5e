// What the benchmark's brokers logged between two moments of a run: the log
// tells how often a broker woke and for what, which a CPU figure alone does
// not. Every line of a message or a poll reaches the file before the broker
// waits again, so a count taken while it waits is whole.
#pragma once

#include <cstddef>
#include <cstdint>

struct LogCounts {
    size_t lines = 0;  // every line
    size_t ticks = 0;  // "_": a WM_BROKER_TICK handled
    size_t reads = 0;  // "Read: ...": a burst put into the ring
};

class BrokerLogMark {
public:
    // Marks the log's present end (BrokerLogPath()).
    BrokerLogMark();
    // What was appended since the mark. Throws std::runtime_error when the
    // log cannot be read.
    LogCounts Since() const;

private:
    uint64_t m_offset;
};
