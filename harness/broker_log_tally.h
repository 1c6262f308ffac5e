// The broker's log read back line by line: what it was asked, what it read
// from its port, and anything it had to complain about. The soak checks its
// counts against what the clients and the device did; the benchmarks count
// how often a broker woke and for what. Portable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class BrokerLogTally {
public:
    // writePos: WritePos before the first "Read:" line to come, from which
    // each line's position must follow; -1 when it is not known, in which
    // case the first such line sets it.
    explicit BrokerLogTally(int32_t writePos = -1) : m_writePos(writePos) {}

    // Takes more of the log, in pieces of any size: a line cut between two
    // pieces is counted once it is whole.
    void Feed(const std::string& text);

    // Every request the broker logged handling.
    uint64_t Requests() const { return ticks + sends + queries + registers + unregisters + capabilityQueries; }

    // What came after the last line end ("Exit!" has none).
    const std::string& Rest() const { return m_partial; }

    uint64_t lines = 0;  // every line end
    uint64_t ticks = 0, sends = 0, queries = 0, registers = 0, unregisters = 0, capabilityQueries = 0;
    uint64_t reads = 0, readBytes = 0, postErrors = 0, noClient = 0;
    std::vector<std::string> faults;  // lines that tell of a fault, the first few

private:
    void Line(std::string line);
    void Read(const std::string& line);
    void Fault(const std::string& text);

    std::string m_partial;
    int32_t m_writePos;
};
