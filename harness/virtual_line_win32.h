// The build tree's virtual lines (tools/virtual-line) pulled and put back
// from inside wine, as a cable is unplugged and plugged in again: for the
// tests, the soak and the benchmarks of a line that goes away. The line's
// ends live in BUILD/lines; wine runs the Unix script but cannot wait for it,
// so each change is watched for by its effect.
#pragma once

#include <windows.h>

#include <string>

const DWORD VIRTUAL_LINE_TIMEOUT_MS = 20000;

// Stops virtual line number and waits until it has gone; false if it did
// not within the time-out.
bool StopVirtualLine(int number, DWORD timeoutMs = VIRTUAL_LINE_TIMEOUT_MS);
// Starts it again at the same place, as a device plugged back in; false if
// it was not made within the time-out.
bool StartVirtualLine(int number, DWORD timeoutMs = VIRTUAL_LINE_TIMEOUT_MS);

// True while both ends of the line exist: the moment they do is the moment a
// program can open it again.
bool VirtualLineEndsExist(int number);
