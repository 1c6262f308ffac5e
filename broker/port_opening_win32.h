// How the broker opens its port: at start-up, and again when a push-mode
// broker takes back a line that went away, so that "back" means set up
// exactly as at the start.
#pragma once

#include "line_keeper.h"
#include "port_settings.h"
#include "serial_port.h"

#include <cstdint>
#include <string>

struct PortOpening {
    std::string name;
    int32_t baudRate = 0;
    PortSettings line;  // the defaults unless the command line set them
    PortIo io = PortIo::Synchronous;
};

// The port's queue sizes asked for after every open.
const DWORD PORT_QUEUE_SIZE = 10000;

// OpenPort with the opening's rate, framing, flow control and held lines;
// throws as OpenPort does.
void OpenPortAs(CSerialPort& port, const PortOpening& opening);

class ArrivalWatchPort;
class SerialPortLink;

// Takes a push-mode port back: closes it with its arrival watch, and opens it
// again with the same opening, queue sizes and time-outs, the write bound
// following the rate the port then reads back. Logs nothing: the keeper says
// once that the line went and once that it is back.
class PortReopenerWin32 : public PortReopener {
public:
    // None is owned; all outlive the reopener.
    PortReopenerWin32(CSerialPort& port, ArrivalWatchPort& watch, SerialPortLink& link,
                      const PortOpening& opening);

    void Close() override;
    bool Reopen() override;

    // The rate the port read back at the last open that took.
    int32_t BaudRate() const { return m_baudRate; }

private:
    CSerialPort& m_port;
    ArrivalWatchPort& m_watch;
    SerialPortLink& m_link;
    PortOpening m_opening;
    int32_t m_baudRate;
};
