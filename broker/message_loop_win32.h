// The broker's message loops on Windows: they wait, and hand every message
// to the portable code, which decides. Each returns when the broker is to
// end (WM_QUIT, or a message whose outcome is End), for the exit path.
#pragma once

#include "message_protocol.h"
#include "push_mode.h"
#include "push_port_win32.h"
#include "serial_link.h"

// The default mode: waits for messages alone, and reads the port through
// link only after each one it has handled.
void ServeMessages(const BrokerSettings& settings, SerialLink& link);

// Push mode on port, opened for overlapped I/O: mode decides every turn
// (push_mode.h); this waits as it says, on the port's arrival event and the
// message queue at once or on the queue alone, and hands it the messages.
void ServePushed(PushMode& mode, const PushPortWin32& port);
