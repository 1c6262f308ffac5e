// CPU time of other processes on this machine, read from /proc: what each
// process serving a line (a server, a wine program, the wineserver) spent
// while a measurement ran, so that a slow path shows where its time went.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// User plus system time of every thread of process `pid` so far, in seconds;
// 0 once the process has gone.
double ProcessCpuSeconds(pid_t pid);

// The processes watched for one server, each by name.
struct WatchedProcess {
    std::string name;
    pid_t pid = 0;
};

// CPU seconds spent by each watched process (in order) between Start and Stop.
class CpuSpan {
public:
    explicit CpuSpan(const std::vector<WatchedProcess>& processes);
    std::vector<double> Spent() const;

private:
    const std::vector<WatchedProcess>& m_processes;
    std::vector<double> m_start;
};
