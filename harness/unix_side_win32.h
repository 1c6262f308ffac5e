// What a test or a benchmark under wine does on the Unix side of the machine:
// run a shell command to its end, and stop or continue another wine process,
// which only Unix signals can do to a process of wine's.
#pragma once

#include <windows.h>

#include <string>

// Runs the shell command and waits until it has finished; true when it ended
// with status 0 within the time-out. output, when given, gets what it wrote
// to its standard output.
bool RunUnixCommand(const std::string& command, DWORD timeoutMs, std::string* output = nullptr);

// A word for a child's command line that no other process has: wine tells a
// Windows program nothing of another's Unix process id, so the Unix side
// finds the child by this word.
std::string UniqueToken();

// The Unix process id of the one process whose command line holds token (the
// shell that looks excepted); 0 when there is not exactly one.
int UnixProcessWithToken(const std::string& token, DWORD timeoutMs);

// SIGSTOP, and waits until the process is stopped; SIGCONT, and waits until
// it is not. Sent to that process id alone.
bool StopUnixProcess(int pid, DWORD timeoutMs);
bool ContinueUnixProcess(int pid, DWORD timeoutMs);
