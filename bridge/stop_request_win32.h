// Ctrl-C and Ctrl-Break, as an event the bridge's loop waits on beside its
// sockets and the broker, so that it closes its connections and unregisters
// before it ends.
#pragma once

#include <windows.h>

// From the first call on, Ctrl-C and Ctrl-Break set the returned event (manual
// reset) rather than end the process. The event lives as long as the process;
// NULL when it cannot be made (then they end the process as before).
HANDLE StopRequestEvent();
