#include "soak_memory.h"

#include <cstdio>

namespace {

std::string Kb(uint64_t bytes)
{
    return std::to_string(bytes / 1024) + " KiB";
}

}  // namespace

void MemoryWatch::Sample(const ProcessMemory& now, bool warm, uint64_t requests)
{
    if (!m_haveWarm && warm) {
        m_warm = now;
        m_haveWarm = true;
        m_requestsAtWarm = requests;
    }
    if (now.workingSet > m_peak.workingSet) {
        m_peak.workingSet = now.workingSet;
    }
    if (now.pagefile > m_peak.pagefile) {
        m_peak.pagefile = now.pagefile;
    }
}

void MemoryWatch::Report(uint64_t requestsAtEnd, uint64_t slackKb,
                         const std::function<void(const std::string&)>& fail) const
{
    std::printf("broker memory: at start %s working set / %s private; after warm-up %s / %s; "
                "peak %s / %s; at end %s / %s\n",
                Kb(m_initial.workingSet).c_str(), Kb(m_initial.pagefile).c_str(), Kb(m_warm.workingSet).c_str(),
                Kb(m_warm.pagefile).c_str(), Kb(m_peak.workingSet).c_str(), Kb(m_peak.pagefile).c_str(),
                Kb(m_end.workingSet).c_str(), Kb(m_end.pagefile).c_str());
    std::printf("broker memory growth after warm-up: %lld KiB working set, %lld KiB private, over %llu requests\n",
                (static_cast<long long>(m_end.workingSet) - static_cast<long long>(m_warm.workingSet)) / 1024,
                (static_cast<long long>(m_end.pagefile) - static_cast<long long>(m_warm.pagefile)) / 1024,
                static_cast<unsigned long long>(requestsAtEnd - m_requestsAtWarm));
    const uint64_t slack = slackKb * 1024;
    if (m_end.workingSet > m_warm.workingSet + slack || m_end.pagefile > m_warm.pagefile + slack) {
        fail("the broker's memory grew by more than " + Kb(slack) + " after warm-up");
    }
}
