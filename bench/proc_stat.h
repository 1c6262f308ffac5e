// The CPU time a Linux process has spent so far, from the text of its
// /proc/PID/stat: read natively by the bridge benchmark, and through wine's
// Z: drive by the system benchmark for the wineserver. Portable; header only.
#pragma once

#include <sstream>
#include <string>

// User plus system time (fields 14 and 15), in the kernel's clock ticks;
// false when text is not such a line.
inline bool CpuTicksOfProcStat(const std::string& text, unsigned long long& ticks)
{
    // The command name, field 2, may hold spaces: count fields after its ')'.
    const size_t nameEnd = text.rfind(')');
    if (nameEnd == std::string::npos) {
        return false;
    }
    std::istringstream fields(text.substr(nameEnd + 1));
    std::string skipped;
    for (int field = 3; field < 14; ++field) {
        fields >> skipped;
    }
    unsigned long long user = 0, system = 0;
    if (!(fields >> user >> system)) {
        return false;
    }
    ticks = user + system;
    return true;
}
