#include "port_watch_win32.h"

#include "serial_link_win32.h"

bool ArrivalPortWatch::Arm(PortError& error)
{
    return CallPort(error, [&]() {
        if (!m_watch) {
            m_watch.reset(new ArrivalWatch(m_port));
        }
        m_watch->Arm();
    });
}

bool ArrivalPortWatch::Settle(uint32_t waitMs, bool& tookByte, uint8_t& byte, PortError& error)
{
    tookByte = false;
    if (!m_watch) {
        return true;
    }
    return CallPort(error, [&]() { tookByte = m_watch->Settle(byte, waitMs); });
}
