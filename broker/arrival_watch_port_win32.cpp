#include "arrival_watch_port_win32.h"

#include "serial_link_win32.h"

bool ArrivalWatchPort::Arm(PortError& error)
{
    return CallPort(error, [&]() {
        if (!m_watch) {
            m_watch.reset(new ArrivalWatchWin32(m_port));
        }
        m_watch->Arm();
    });
}

bool ArrivalWatchPort::Settle(uint32_t waitMs, bool& tookByte, uint8_t& byte, PortError& error)
{
    tookByte = false;
    if (!m_watch) {
        return true;
    }
    return CallPort(error, [&]() { tookByte = m_watch->Settle(byte, waitMs); });
}

bool ArrivalWatchPort::Collect(bool& tookByte, uint8_t& byte, PortError& error)
{
    tookByte = false;
    if (!m_watch) {
        return true;
    }
    return CallPort(error, [&]() { tookByte = m_watch->Collect(byte); });
}
