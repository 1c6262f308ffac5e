// The broker's memory over the soak: a sample at the start, one a second
// while the device streams, one at the end. Growth is measured from the first
// sample after warm-up, since the broker's heap, wine's own buffers and the
// first write to each page of the shared block all add to it before then.
// Portable; the samples are taken with process_memory_win32.h.
#pragma once

#include "process_memory.h"

#include <cstdint>
#include <functional>
#include <string>

class MemoryWatch {
public:
    explicit MemoryWatch(const ProcessMemory& initial) : m_initial(initial), m_warm(initial) {}

    // A sample while the stream runs; warm once warm-up is over. requests:
    // those the broker has handled so far.
    void Sample(const ProcessMemory& now, bool warm, uint64_t requests);
    void End(const ProcessMemory& end) { m_end = end; }

    // Prints the samples and the growth over the requests handled since
    // warm-up (requestsAtEnd: the broker's count at the end); fails the run
    // when either measure grew by more than slackKb.
    void Report(uint64_t requestsAtEnd, uint64_t slackKb,
                const std::function<void(const std::string&)>& fail) const;

private:
    ProcessMemory m_initial;
    ProcessMemory m_warm;  // the start's, until a sample after warm-up
    ProcessMemory m_peak;  // of the samples while streaming
    ProcessMemory m_end;
    bool m_haveWarm = false;
    uint64_t m_requestsAtWarm = 0;
};
