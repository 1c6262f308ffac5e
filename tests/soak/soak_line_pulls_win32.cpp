// The line of a push broker pulled (its virtual line stopped) under the
// streaming device and the clients' sends, and put back: each pull must be
// found and told once by the broker's log and its status block, a send while
// the line is gone answered with nothing written, and the clients served on
// afterwards without registering again.
#include "soak_controller_win32.h"

#include "clock_win32.h"
#include "line_names.h"
#include "virtual_line_win32.h"

void Soak::CheckStatusCounts(const BrokerLine& line, uint64_t lost, uint64_t back, const char* state)
{
    if (line.timesLost != lost || line.timesBack != back) {
        Fail("with the line pulled " + std::to_string(lost) + " times and " + state +
             ", the status block says lost " + std::to_string(line.timesLost) + " times and back " +
             std::to_string(line.timesBack) + " times");
    }
}

// Pull number pull (from 1): the line is put back once the broker has found
// it gone, the device has found its end gone, a send has been answered with
// nothing written, and the outage has lasted its least time.
void Soak::PullTheLine(int pull)
{
    const double pulledAt = Seconds();
    TakeTheLineAway(static_cast<uint64_t>(pull));
    const double leastSeconds = static_cast<double>(m_settings.outageMs) / 1000.0;
    WaitUntil("the outage's least time", [&] { return Seconds() - pulledAt >= leastSeconds; },
              m_settings.outageMs + SOAK_START_TIMEOUT_MS);
    PutTheLineBack(static_cast<uint64_t>(pull));
    const double gone = Seconds() - pulledAt;
    m_outages.goneSeconds += gone;
    std::printf("pull %d: the line was gone %.1f s; the device had sent %llu stream bytes\n", pull, gone,
                static_cast<unsigned long long>(m_device.Sent()));
    std::fflush(stdout);
}

void Soak::TakeTheLineAway(uint64_t pull)
{
    const auto unsent = [this] { return InterlockedCompareExchange(&m_gate->unsentSends, 0, 0); };
    PumpLog();
    m_log->ExpectLoss();
    const LONG unsentBefore = unsent();
    m_device.BeginPull();
    if (!StopVirtualLine(m_settings.line)) {
        Abort("the line could not be stopped");
    }
    WaitUntil("the broker to log the line lost", [&] { return m_log->linesLost == pull; });
    BrokerLine line;
    WaitUntil("the status block to tell the line gone", [&] { return !(line = Line()).up; });
    CheckStatusCounts(line, pull, pull - 1, "gone");
    WaitUntil("the device to find its end of the line gone", [&] { return m_device.FoundGone(); });
    WaitUntil("a send to be answered with nothing written while the line was gone",
              [&] { return unsent() != unsentBefore; });
}

// The device opens the new end as soon as the line is there, and streams on
// once the broker has it back: bytes written before could be lost in the
// broker's opening of its end.
void Soak::PutTheLineBack(uint64_t pull)
{
    if (m_log->linesBack != pull - 1 || Line().up) {
        Fail("the broker had the line back before it was put back");
    }
    if (!StartVirtualLine(m_settings.line)) {
        Abort("the line could not be started again");
    }
    std::string error;
    if (!m_device.OpenNewEnd(FarEndComPath(m_settings.line), SOAK_BAUD, SOAK_END_TIMEOUT_MS, error)) {
        Abort(error);
    }
    WaitUntil("the broker to log the line back", [&] { return m_log->linesBack == pull; });
    BrokerLine line;
    WaitUntil("the status block to tell the line up", [&] { return (line = Line()).up; });
    CheckStatusCounts(line, pull, pull, "back");
    m_device.StreamOn();
}
