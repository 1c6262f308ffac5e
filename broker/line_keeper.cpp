#include "line_keeper.h"

#include <cstdio>
#include <utility>

LineKeeper::LineKeeper(SerialLink& link, PushPort& port, const std::string& portName,
                       std::function<void(bool up)> changed)
    : m_link(link), m_port(port), m_portName(portName), m_changed(std::move(changed))
{
}

bool LineKeeper::CheckLine()
{
    if (!m_up) {
        return false;
    }
    int32_t waiting = 0;
    PortError error;
    if (!m_port.Link().BytesWaiting(waiting, error)) {
        Lose();
    }
    return m_up;
}

void LineKeeper::Lose()
{
    m_port.Close();
    m_up = false;
    std::printf("Port lost: %s\n", m_portName.c_str());
    m_changed(false);
}

bool LineKeeper::Reopen()
{
    if (m_up) {
        return true;
    }
    if (!m_port.Reopen()) {
        return false;
    }
    m_up = true;
    std::printf("Port back: %s\n", m_portName.c_str());
    m_changed(true);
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
