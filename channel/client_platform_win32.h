// The client table's platform on Windows: liveness through OpenThread (taken
// from KERNEL32 at run time), posting through PostThreadMessageA.
#pragma once

#include "client_platform.h"

// Loads KERNEL32.DLL and takes OpenThread from it. False if either fails.
bool LoadOpenThreadEntry();

// Releases the module handle taken by LoadOpenThreadEntry.
void ReleaseOpenThreadEntry();

// Opens the thread for SYNCHRONIZE and waits up to 200 ms on it: alive exactly
// when the wait times out. A thread that cannot be opened counts as gone.
bool Win32ThreadAlive(uint32_t threadId);

// 0 when posted, otherwise GetLastError() read right after the failed post.
uint32_t Win32PostThreadMessage(uint32_t threadId, uint32_t message, uint32_t wParam,
                                uint32_t lParam);

const ClientPlatform& Win32ClientPlatform();
