// The client table's platform on Windows: liveness and the look for an ended
// thread through OpenThread (taken from KERNEL32 at run time), posting through
// PostThreadMessageA.
#pragma once

#include "client_platform.h"

// Loads KERNEL32.DLL and takes OpenThread from it. False if either fails.
bool LoadOpenThreadEntry();

// Releases the module handle taken by LoadOpenThreadEntry.
void ReleaseOpenThreadEntry();

// Opens the thread for SYNCHRONIZE and waits up to 200 ms on it: alive exactly
// when the wait times out. A thread that cannot be opened counts as gone.
// Needs LoadOpenThreadEntry to have succeeded; without the entry it can tell
// nothing and answers false, so a caller that went without must not use it.
bool Win32ThreadAlive(uint32_t threadId);

// Opens the thread for SYNCHRONIZE and looks at it without waiting: ended
// when no thread of that id is found (ERROR_INVALID_PARAMETER) or its handle
// is already signalled. Any other refusal to open it, and a missing
// OpenThread entry, tell nothing and answer false.
bool Win32ThreadEnded(uint32_t threadId);

// True when posted; otherwise false, with error set to GetLastError() read
// right after the failed post (which may be 0).
bool Win32PostThreadMessage(uint32_t threadId, uint32_t message, uint32_t wParam,
                            uint32_t lParam, uint32_t& error);

// The system's platform as it is, with nothing of the broker's log around it.
const ClientPlatform& Win32ClientPlatform();
