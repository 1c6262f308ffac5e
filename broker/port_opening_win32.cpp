#include "port_opening_win32.h"

#include "serial_link_win32.h"

OpenSteps OpenPortAs(CSerialPort& port, const PortOpening& opening, PortError& error)
{
    ControlLines lines;
    lines.dtr = opening.settings.dtr;
    lines.rts = opening.settings.rts;
    OpenSteps steps;
    steps.configured = CallPort(error, [&]() {
        port.OpenPort(opening.name.c_str(), opening.baudRate,
                      static_cast<uint32_t>(opening.settings.parity), opening.settings.dataBits,
                      static_cast<uint32_t>(opening.settings.stopBits),
                      static_cast<uint32_t>(opening.settings.flow), opening.io, lines);
    });
    steps.opened = port.IsOpen();
    return steps;
}

bool SetPortQueues(CSerialPort& port, PortError& error)
{
    return CallPort(error, [&]() { port.SetQueueSizes(PORT_QUEUE_SIZE, PORT_QUEUE_SIZE); });
}

TakenSettings ReadTaken(CSerialPort& port, const PortOpening& opening)
{
    TakenSettings taken;
    taken.baudRate = opening.baudRate;
    taken.settings = opening.settings;
    PortError error;
    DCB dcb = {};
    if (CallPort(error, [&]() { dcb = port.ReadSettings(); })) {
        taken.baudRate = static_cast<int32_t>(dcb.BaudRate);
        taken.settings = SettingsTaken(opening.settings,
                                       {dcb.Parity, dcb.ByteSize, dcb.StopBits, FlowControlCodeOf(dcb)});
    }
    return taken;
}
