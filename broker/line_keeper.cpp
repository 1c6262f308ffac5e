#include "line_keeper.h"

#include <cstdio>
#include <utility>

LineKeeper::LineKeeper(SerialLink& link, SerialLink& port, PortReopener& reopener,
                       std::function<uint32_t()> now, const std::string& portName,
                       std::function<void(bool up)> changed)
    : m_link(link),
      m_port(port),
      m_reopener(reopener),
      m_now(std::move(now)),
      m_portName(portName),
      m_changed(std::move(changed))
{
}

bool LineKeeper::CheckLine()
{
    if (!m_up) {
        return false;
    }
    int32_t waiting = 0;
    PortError error;
    if (!m_port.BytesWaiting(waiting, error)) {
        Lose();
    }
    return m_up;
}

void LineKeeper::Lose()
{
    m_reopener.Close();
    m_up = false;
    ++m_timesLost;
    // The first attempt comes after the back-off's first step: a line that
    // only blinked is back at once, one that is gone costs a try a second.
    m_backoff.Failed(m_now());
    std::printf("Port lost: %s\n", m_portName.c_str());
    if (m_changed) {
        m_changed(false);
    }
}

uint32_t LineKeeper::RemainingMs() const
{
    return m_up ? 0 : m_backoff.RemainingMs(m_now());
}

bool LineKeeper::TryReopen()
{
    if (m_up) {
        return true;
    }
    const uint32_t now = m_now();
    if (!m_backoff.MayTry(now)) {
        return false;
    }
    if (!m_reopener.Reopen()) {
        m_backoff.Failed(now);
        return false;
    }
    m_backoff.Succeeded();
    m_up = true;
    ++m_timesBack;
    std::printf("Port back: %s\n", m_portName.c_str());
    if (m_changed) {
        m_changed(true);
    }
    return true;
}

bool LineKeeper::BytesWaiting(int32_t& waiting, PortError& error)
{
    waiting = 0;
    if (!m_up) {
        return true;
    }
    if (m_link.BytesWaiting(waiting, error)) {
        return true;
    }
    CheckLine();
    return false;
}

bool LineKeeper::Read(uint8_t* buffer, int32_t count, int32_t& got, PortError& error)
{
    got = 0;
    if (!m_up) {
        return true;
    }
    if (m_link.Read(buffer, count, got, error)) {
        return true;
    }
    CheckLine();
    return false;
}

bool LineKeeper::Write(const uint8_t* buffer, int32_t count, int32_t& written, bool& timedOut,
                       PortError& error)
{
    written = 0;
    timedOut = false;
    if (!m_up) {
        return true;
    }
    if (m_link.Write(buffer, count, written, timedOut, error)) {
        return true;
    }
    CheckLine();
    return false;
}
