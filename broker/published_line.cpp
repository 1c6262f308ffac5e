#include "published_line.h"

#include "status_counting.h"

PublishedLine::PublishedLine(BrokerStatusArea* area, uint64_t (*clock)()) : m_area(area), m_clock(clock) {}

void PublishedLine::Start(const TakenSettings& taken, bool push)
{
    m_status.push = push ? 1 : 0;
    Hold(taken);
    Changed(true);
}

void PublishedLine::Lost()
{
    ++m_status.timesLost;
    Changed(false);
}

void PublishedLine::Back(const TakenSettings& taken)
{
    ++m_status.timesBack;
    Hold(taken);
    Changed(true);
}

void PublishedLine::Hold(const TakenSettings& taken)
{
    m_status.baudRate = static_cast<uint32_t>(taken.baudRate);
    SetLineSettings(m_status, taken.settings);
}

void PublishedLine::Changed(bool up)
{
    m_status.up = up ? 1 : 0;
    if (m_area == nullptr) {
        return;
    }
    m_status.changedAtMs = m_clock();
    PublishLine(*m_area, m_status);
}
