// How the broker opens its port: at start-up, and again when a push-mode
// broker takes back a line that went away, so that "back" means set up
// exactly as at the start (port_opening.h judges both).
#pragma once

#include "port_opening.h"
#include "port_settings.h"
#include "serial_link.h"
#include "serial_port.h"
#include "settings_taken.h"

#include <cstdint>
#include <string>

struct PortOpening {
    std::string name;
    int32_t baudRate = 0;
    PortSettings settings;       // the defaults unless the command line set them
    bool settingsGiven = false;  // the command line set them
    PortIo io = PortIo::Synchronous;
};

// The port's queue sizes asked for after every open.
const DWORD PORT_QUEUE_SIZE = 10000;

// OpenPort with the opening's rate, framing, flow control and held lines.
// The steps say whether the port opened and took its settings (answers is
// left false: that is for the caller to find out); error is the failure of
// the step that did not.
OpenSteps OpenPortAs(CSerialPort& port, const PortOpening& opening, PortError& error);

// Asks for the port's queue sizes; false, with the failure, when refused.
bool SetPortQueues(CSerialPort& port, PortError& error);

// What the port holds now (settings_taken.h); what was asked when it cannot be read.
TakenSettings ReadTaken(CSerialPort& port, const PortOpening& opening);
