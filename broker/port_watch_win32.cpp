#include "port_watch_win32.h"

#include "serial_link_win32.h"

bool ArrivalPortWatch::Arm(PortError& error)
{
    try {
        if (!m_watch) {
            m_watch.reset(new ArrivalWatch(m_port));
        }
        m_watch->Arm();
        return true;
    } catch (CSerialException* exception) {
        TakeSerialException(exception, error);
        return false;
    }
}

bool ArrivalPortWatch::Settle(uint32_t waitMs, bool& tookByte, uint8_t& byte, PortError& error)
{
    tookByte = false;
    if (!m_watch) {
        return true;
    }
    try {
        tookByte = m_watch->Settle(byte, waitMs);
        return true;
    } catch (CSerialException* exception) {
        TakeSerialException(exception, error);
        return false;
    }
}
