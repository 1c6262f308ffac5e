// Linux processes as a program under wine sees them, through /proc on the Z:
// drive: the Linux process that runs a Windows program, and the time a Linux
// process has spent on a CPU to the nanosecond (the kernel's schedstat),
// where GetThreadTimes counts in clock ticks of 10 ms: fine enough for a
// broker that should spend next to nothing.
#pragma once

#include <cstdint>
#include <string>

// The Linux process of this wine prefix that runs the Windows program
// exePath (wine gives a program's command line, as its starter wrote it, to
// its Linux process; only its file name is compared); 0 when no process, or
// more than one, runs it.
uint32_t LinuxProcessOfProgram(const std::string& exePath);

// Seconds on a CPU of every thread of Linux process pid so far; false when
// they cannot be read.
bool LinuxCpuSeconds(uint32_t pid, double& seconds);
