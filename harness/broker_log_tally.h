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

    // The line of a push broker is about to be pulled on purpose. From now
    // until the broker says it lost the line, and in the one line after that
    // (the call that found it gone), port errors are part of the loss rather
    // than faults. A "Port lost" nobody announced is a fault, and so is a
    // "Port back" with no loss before it.
    void ExpectLoss() { m_lossExpected = true; }
    // The broker has said its line is gone and not yet that it is back.
    bool LineDown() const { return m_down; }

    uint64_t lines = 0;  // every line end
    uint64_t ticks = 0, sends = 0, queries = 0, registers = 0, unregisters = 0, capabilityQueries = 0;
    uint64_t reads = 0, readBytes = 0, postErrors = 0, noClient = 0;
    uint64_t linesLost = 0, linesBack = 0;
    // Port errors of a pulled line, and of those the writes of send requests
    // that found it gone.
    uint64_t lossErrors = 0, lossWriteErrors = 0;
    uint64_t sendsWhileDown = 0;  // send requests handled between "Port lost" and "Port back"
    std::vector<std::string> faults;  // lines that tell of a fault, the first few

private:
    void Line(std::string line);
    void Read(const std::string& line);
    // "Port lost", "Port back" and port errors; false for any other line.
    bool LineChange(const std::string& line);
    void Fault(const std::string& text);

    std::string m_partial;
    int32_t m_writePos;
    bool m_lossExpected = false;
    bool m_down = false;
    bool m_justLost = false;  // the line before was "Port lost"
};
