#include "unix_side_win32.h"

#include "child_process_win32.h"
#include "line_names.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

const std::string COMMANDS_DIR = PORT_BROKER_UNIX_COMMANDS_DIR;

// The whole of a small file of the Unix side, or "" when it cannot be read.
std::string ReadUnixFile(const std::string& unixPath)
{
    std::string text;
    FILE* file = std::fopen(WindowsPathOf(unixPath).c_str(), "rb");
    if (file == nullptr) {
        return text;
    }
    char chunk[4096];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        text.append(chunk, got);
    }
    std::fclose(file);
    return text;
}

// Sends the signal and waits until the process's state is, or is no longer
// (negated), "T": stopped.
bool SignalAndWait(int pid, const char* signal, bool stopped, DWORD timeoutMs)
{
    const std::string id = std::to_string(pid);
    const std::string state = "$(cut -d' ' -f3 /proc/" + id + "/stat)";
    return pid > 0 && RunUnixCommand("kill -" + std::string(signal) + " " + id + " && until test " + state +
                                         (stopped ? " = T" : " != T") + "; do sleep 0.02; done",
                                     timeoutMs);
}

}  // namespace

bool RunUnixCommand(const std::string& command, DWORD timeoutMs, std::string* output)
{
    // Wine cannot wait for a Unix program: the command leaves its status
    // behind under a name of its own once it is through.
    const std::string base = COMMANDS_DIR + "/" + UniqueToken();
    const std::string done = base + ".status";
    if (!StartUnixCommand("mkdir -p " + COMMANDS_DIR + "; ( " + command + " ) > " + base + ".out; echo $? > " +
                          base + ".tmp; mv " + base + ".tmp " + done)) {
        return false;
    }
    const DWORD start = GetTickCount();
    while (!UnixPathExists(done)) {
        if (GetTickCount() - start >= timeoutMs) {
            return false;
        }
        Sleep(20);
    }
    if (output != nullptr) {
        *output = ReadUnixFile(base + ".out");
    }
    const bool succeeded = std::atoi(ReadUnixFile(done).c_str()) == 0;
    DeleteFileA(WindowsPathOf(done).c_str());
    DeleteFileA(WindowsPathOf(base + ".out").c_str());
    return succeeded;
}

std::string UniqueToken()
{
    static std::atomic<unsigned> next{0};
    // The last dash keeps one token from being the start of another.
    return "pbtoken-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount()) + "-" +
           std::to_string(next++) + "-";
}

int UnixProcessWithToken(const std::string& token, DWORD timeoutMs)
{
    // The shells that look hold the token in their own command lines, but
    // not the pattern's match of it: "[p]btoken" matches only "pbtoken".
    const std::string pattern = "[" + token.substr(0, 1) + "]" + token.substr(1);
    std::string pids;
    if (!RunUnixCommand("for p in /proc/[0-9]*; do if tr '\\0' ' ' 2>/dev/null < $p/cmdline | grep -q -e '" +
                            pattern + "'; then echo ${p#/proc/}; fi; done",
                        timeoutMs, &pids)) {
        return 0;
    }
    char* end = nullptr;
    const long pid = std::strtol(pids.c_str(), &end, 10);
    // Exactly one line, one number.
    if (end == pids.c_str() || std::string(end) != "\n") {
        return 0;
    }
    return static_cast<int>(pid);
}

bool StopUnixProcess(int pid, DWORD timeoutMs) { return SignalAndWait(pid, "STOP", true, timeoutMs); }

bool ContinueUnixProcess(int pid, DWORD timeoutMs) { return SignalAndWait(pid, "CONT", false, timeoutMs); }
