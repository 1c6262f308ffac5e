#include "broker_log_tally.h"

#include "wire_ring.h"

#include <cstdio>
#include <cstring>

namespace {

// Enough to tell what went wrong; a broker that goes wrong once usually goes
// on doing so.
const size_t FAULTS_KEPT = 8;

bool Starts(const std::string& line, const char* prefix)
{
    return line.compare(0, std::strlen(prefix), prefix) == 0;
}

}  // namespace

void BrokerLogTally::Feed(const std::string& text)
{
    m_partial += text;
    size_t start = 0;
    for (;;) {
        const size_t end = m_partial.find('\n', start);
        if (end == std::string::npos) {
            break;
        }
        std::string line = m_partial.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        ++lines;
        Line(line);
        start = end + 1;
    }
    m_partial.erase(0, start);
}

void BrokerLogTally::Line(std::string line)
{
    // That line has no line end of its own, so it runs into the next one.
    const char* postError = "PostThreadMessage Error=";
    while (Starts(line, postError)) {
        ++postErrors;
        size_t i = std::strlen(postError);
        while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
            ++i;
        }
        line.erase(0, i);
    }
    if (LineChange(line)) {
        return;
    }
    if (line == "_") {
        ++ticks;
    } else if (Starts(line, "Send: ")) {
        ++sends;
        sendsWhileDown += m_down ? 1 : 0;
    } else if (Starts(line, "QUERY: ")) {
        ++queries;
    } else if (Starts(line, "Register: ")) {
        ++registers;
    } else if (Starts(line, "UnRegister: ")) {
        ++unregisters;
    } else if (Starts(line, "Message=1130, ") || Starts(line, "Capabilities: ")) {
        // The library asks a broker what it can do when it attaches; one
        // in the default mode logs the question as a message it does not know.
        ++capabilityQueries;
    } else if (line == "NO CLIENT!") {
        ++noClient;
    } else if (Starts(line, "Read: ")) {
        Read(line);
    } else if (!line.empty() && !Starts(line, "hCom->Open success") && !Starts(line, "Open ComPort=")) {
        Fault(line);
    }
}

void BrokerLogTally::Read(const std::string& line)
{
    long count = 0;
    long at = 0;
    if (std::sscanf(line.c_str(), "Read: %ld Bytes(at %ld)", &count, &at) != 2 || count <= 0) {
        Fault("unreadable: " + line);
        return;
    }
    ++reads;
    readBytes += static_cast<uint64_t>(count);
    if (m_writePos >= 0) {
        const int32_t expected = WireRingAdvance(m_writePos, count);
        if (at != expected) {
            Fault(line + " (WritePos should be " + std::to_string(expected) + ")");
        }
    }
    m_writePos = static_cast<int32_t>(at);
}

bool BrokerLogTally::LineChange(const std::string& line)
{
    const bool justLost = m_justLost;
    m_justLost = false;
    if (Starts(line, "Port lost: ")) {
        if (!m_lossExpected || m_down) {
            Fault("a line lost that nobody pulled: " + line);
        }
        ++linesLost;
        m_lossExpected = false;
        m_down = true;
        m_justLost = true;
    } else if (Starts(line, "Port back: ")) {
        if (!m_down) {
            Fault("a line back that was not lost: " + line);
        }
        ++linesBack;
        m_down = false;
    } else if (Starts(line, "Port Error=") && (m_lossExpected || justLost)) {
        ++lossErrors;
        if (line.find(" in WriteBytes") != std::string::npos) {
            ++lossWriteErrors;
        }
    } else {
        return false;
    }
    return true;
}

void BrokerLogTally::Fault(const std::string& text)
{
    if (faults.size() < FAULTS_KEPT) {
        faults.push_back(text);
    }
}
