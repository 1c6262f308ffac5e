#include "process_cpu.h"

#include <fstream>
#include <sstream>
#include <unistd.h>

double ProcessCpuSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) {
        return 0.0;
    }
    // The command name, field 2, may hold spaces: count fields after its ')'.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0.0;
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number == 14 || number == 15) {  // utime, stime
            ticks += std::stod(field);
        }
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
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
