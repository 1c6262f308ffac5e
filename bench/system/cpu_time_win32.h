// CPU time of a thread or of every thread of a process, in seconds.
//
// Under wine GetProcessTimes of another process gives the caller's own times,
// while GetThreadTimes of any thread gives that thread's own (wine reads them
// from /proc, in steps of the kernel's clock tick, 10 ms here). So a
// process's time is taken as the sum over its threads.
#pragma once

#include <windows.h>

#include <cstdint>

// User plus kernel time of the thread so far. Throws std::runtime_error when
// the system will not tell.
double ThreadCpuSeconds(HANDLE thread);

// The sum of ThreadCpuSeconds over the threads that the process has now.
// Throws std::runtime_error when its threads cannot be listed or opened.
double ProcessCpuSeconds(uint32_t processId);

// Under wine, the CPU time of the wineserver, which serves every system call
// of the run's programs that crosses processes: read from /proc through
// wine's Z: drive for the Linux process id that tools/bench.sh puts in
// BENCH_WINESERVER_PID. False where that cannot be done.
bool WineserverCpuSeconds(double& seconds);
// That Linux process id; 0 when it was not handed over.
uint32_t WineserverPid();
