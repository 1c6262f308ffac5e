#include "port_opening_win32.h"

#include "arrival_watch_port_win32.h"
#include "serial_link_win32.h"

void OpenPortAs(CSerialPort& port, const PortOpening& opening)
{
    ControlLines lines;
    lines.dtr = opening.line.dtr;
    lines.rts = opening.line.rts;
    port.OpenPort(opening.name.c_str(), opening.baudRate, static_cast<uint32_t>(opening.line.parity),
                  opening.line.dataBits, static_cast<uint32_t>(opening.line.stopBits),
                  static_cast<uint32_t>(opening.line.flow), opening.io, lines);
}

PortReopenerWin32::PortReopenerWin32(CSerialPort& port, ArrivalWatchPort& watch,
                                     SerialPortLink& link, const PortOpening& opening)
    : m_port(port), m_watch(watch), m_link(link), m_opening(opening), m_baudRate(opening.baudRate)
{
}

void PortReopenerWin32::Close()
{
    m_watch.Forget();
    m_port.ClosePort();
}

bool PortReopenerWin32::Reopen()
{
    PortError error;
    DWORD baudRate = 0;
    // Under wine a COM name whose device is gone still opens, and only
    // reading its settings fails: every step must take before it counts.
    const bool opened = CallPort(error, [&]() {
        OpenPortAs(m_port, m_opening);
        m_port.SetQueueSizes(PORT_QUEUE_SIZE, PORT_QUEUE_SIZE);
        baudRate = m_port.ReadBaudRate();
    });
    if (!opened) {
        m_port.ClosePort();
        return false;
    }
    m_baudRate = static_cast<int32_t>(baudRate);
    m_link.SetBaudRate(m_baudRate);
    return true;
}
