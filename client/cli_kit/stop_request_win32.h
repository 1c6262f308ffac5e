// Ctrl-C and Ctrl-Break asking a client program to stop, so that it
// unregisters (and the bridge closes its connections) before it ends rather
// than being ended where it stands. One catch for every program: broker_cli
// looks at a flag between its waits, the bridge's loop waits on an event
// beside its sockets and the broker.
#pragma once

#include <windows.h>

// From now on Ctrl-C and Ctrl-Break set the stop request rather than end the
// process.
void CatchStopRequests();

// True once Ctrl-C or Ctrl-Break came after the catch began.
bool StopRequested();

// From the first call on, Ctrl-C and Ctrl-Break also set the returned event
// (manual reset), and are caught as CatchStopRequests does. The event lives
// as long as the process; NULL when it cannot be made, and then, unless
// CatchStopRequests was called, they end the process as before.
HANDLE StopRequestEvent();
