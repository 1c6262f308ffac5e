// Starting another Windows process, as the tests and the benchmarks start the
// programs they run beside them (the client library starts the broker its
// own way, StartBroker).
#pragma once

#include "owned_handle_win32.h"

#include <windows.h>

#include <string>

struct StartedProcess {
    OwnedHandle process;
    OwnedHandle thread;
    DWORD processId = 0;
    DWORD threadId = 0;
};

// The standard handles a child is handed. They must be inheritable.
struct StandardHandles {
    HANDLE input = NULL;
    HANDLE output = NULL;
    HANDLE error = NULL;
};

// Starts commandLine with CreateProcessA. Given handles, the child gets them
// as its standard handles and inherits every inheritable handle; without, it
// inherits none and shares the caller's console. False, with the reason in
// error, when it cannot be started.
bool StartProcess(const std::string& commandLine, const StandardHandles* handles, StartedProcess& started,
                  std::string& error);
