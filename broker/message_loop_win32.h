// The broker's message loops on Windows: they wait, hand every message to
// HandleMessage and poll the port after it; the decisions are the portable
// code's. Each is handed the link it serves, made by the start-up; each
// returns when the broker is to end (WM_QUIT, or a message whose outcome is
// End), for the exit path.
#pragma once

#include "arrival_watch_port_win32.h"
#include "line_keeper.h"
#include "message_protocol.h"
#include "push_link.h"
#include "serial_link.h"

// The default mode: waits for messages alone, and reads the port only after
// each one it has handled.
void ServeMessages(const BrokerSettings& settings, SerialLink& link);

// Push mode, on a port opened for overlapped I/O: link is the push link over
// that port and watch the arrival watch it reads through, whose event the
// loop waits on. Waits for messages and for the port's input at once (no
// time-out while the watch is armed, so a silent line and an empty queue
// cost nothing), handles every queued message as the default mode does, and
// polls the port also when its input woke the broker. While a stream keeps
// bytes waiting after each poll, it polls again at once (serving the
// messages queued in between) instead of arming the watch and waiting. A
// watch that keeps failing is retried on a back-off (wake_backoff.h).
// Everything is served through keeper, which wraps link: a line that goes
// away is closed and taken back when it returns (line_keeper.h); meanwhile
// the loop waits for messages alone, up to the keeper's next attempt.
void ServePushed(const BrokerSettings& settings, PushLink& link, const ArrivalWatchPort& watch,
                 LineKeeper& keeper);
