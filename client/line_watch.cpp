#include "line_watch.h"

LineWatch::LineWatch(const BrokerLine& first) : m_up(first.up), m_timesLost(first.timesLost) {}

std::vector<LineEvent> LineWatch::Look(const BrokerLine& now)
{
    // A line can only be lost while up: from up to down one loss is the one
    // turn, and every other loss came with a return.
    const uint32_t losses = now.timesLost - m_timesLost;
    const uint32_t lossesInOneTurn = m_up && !now.up ? 1 : 0;
    const LineEvent last = now.up ? LineEvent::Back : LineEvent::Lost;
    std::vector<LineEvent> events;
    if (losses > lossesInOneTurn) {
        events = {now.up ? LineEvent::Lost : LineEvent::Back, last};
    } else if (now.up != m_up) {
        events = {last};
    }
    m_up = now.up;
    m_timesLost = now.timesLost;
    return events;
}
