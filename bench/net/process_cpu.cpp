#include "process_cpu.h"

#include "proc_stat.h"

#include <fstream>
#include <unistd.h>

double ProcessCpuSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    unsigned long long ticks = 0;
    if (!std::getline(stat, text) || !CpuTicksOfProcStat(text, ticks)) {
        return 0.0;
    }
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

CpuSpan::CpuSpan(const std::vector<WatchedProcess>& processes) : m_processes(processes)
{
    for (const WatchedProcess& process : m_processes) {
        m_start.push_back(ProcessCpuSeconds(process.pid));
    }
}

std::vector<double> CpuSpan::Spent() const
{
    std::vector<double> spent;
    for (size_t i = 0; i < m_processes.size(); ++i) {
        spent.push_back(ProcessCpuSeconds(m_processes[i].pid) - m_start[i]);
    }
    return spent;
}
