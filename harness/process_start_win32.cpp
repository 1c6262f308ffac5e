#include "process_start_win32.h"

#include <vector>

bool StartProcess(const std::string& commandLine, const StandardHandles* handles, StartedProcess& started,
                  std::string& error)
{
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    if (handles != nullptr) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = handles->input;
        startup.hStdOutput = handles->output;
        startup.hStdError = handles->error;
    }
    // CreateProcessA may write into the command line it is given.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    PROCESS_INFORMATION info = {};
    if (!CreateProcessA(NULL, line.data(), NULL, NULL, handles != nullptr, 0, NULL, NULL, &startup, &info)) {
        error = "CreateProcessA failed with " + std::to_string(GetLastError()) + ": " + commandLine;
        return false;
    }
    started.process.Reset(info.hProcess);
    started.thread.Reset(info.hThread);
    started.processId = info.dwProcessId;
    started.threadId = info.dwThreadId;
    return true;
}
