#include "push_port_win32.h"

PushPortWin32::PushPortWin32(CSerialPort& port, const PortOpening& opening, const TakenSettings& taken)
    : m_port(port), m_opening(opening), m_taken(taken), m_link(port, taken.baudRate), m_watch(port)
{
}

void PushPortWin32::Close()
{
    m_watch.Forget();
    m_port.ClosePort();
}

bool PushPortWin32::Reopen()
{
    PortError error;
    OpenSteps steps = OpenPortAs(m_port, m_opening, error);
    if (steps.opened) {
        // Refused as at start-up, where it is logged and the port served all the same.
        SetPortQueues(m_port, error);
        int32_t waiting = 0;
        steps.answers = m_link.BytesWaiting(waiting, error);
    }
    if (!LineIsBack(steps, m_opening.settingsGiven)) {
        m_port.ClosePort();
        return false;
    }
    m_taken = ReadTaken(m_port, m_opening);
    m_link.SetBaudRate(m_taken.baudRate);
    return true;
}
