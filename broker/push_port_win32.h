// A push-mode broker's port on Windows: the real port, opened for overlapped
// I/O, with its plain link and its arrival watch, closed and opened again as
// push mode decides (push_port.h). Logs nothing: the keeper says once that
// the line went and once that it is back.
#pragma once

#include "arrival_watch_port_win32.h"
#include "port_opening_win32.h"
#include "push_port.h"
#include "serial_link_win32.h"

#include <windows.h>

class PushPortWin32 : public PushPort {
public:
    // port was opened with opening and took taken; it outlives this.
    PushPortWin32(CSerialPort& port, const PortOpening& opening, const TakenSettings& taken);

    SerialLink& Link() override { return m_link; }
    ArrivalWatch& Watch() override { return m_watch; }
    void Close() override;
    // The same opening, queue sizes and time-outs as at start-up, the write
    // bound following the rate the port then reads back.
    bool Reopen() override;
    TakenSettings Taken() const override { return m_taken; }

    // Signalled when the watch's pending read ends; only while it is armed.
    HANDLE ArrivalEvent() const { return m_watch.Event(); }

private:
    CSerialPort& m_port;
    PortOpening m_opening;
    TakenSettings m_taken;
    SerialPortLink m_link;
    ArrivalWatchPort m_watch;
};
