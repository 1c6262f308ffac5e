// Starting another Windows process from a test, the way a client starts the
// broker: CreateProcessA, with its standard output on a pipe the test reads.
#pragma once

#include <windows.h>

#include <string>

// The folder of the running exe, with a trailing backslash.
std::string ExeDir();

// A Unix path as a Windows path on wine's Z: drive.
std::string WindowsPathOf(const std::string& unixPath);

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // Kills the process if it still runs.
    ~ChildProcess();

    // Starts commandLine; false (with the reason in Error()) if it cannot.
    bool Start(const std::string& commandLine);

    // Everything the process wrote so far, without waiting.
    std::string ReadAvailable();
    // Reads until text appears in the output or timeoutMs passes; returns all
    // output read so far either way.
    std::string ReadUntil(const std::string& text, DWORD timeoutMs);
    // Reads one line (without its line end), or "" after timeoutMs.
    std::string ReadLine(DWORD timeoutMs);

    // Waits for the end of the process; false on time-out.
    bool Wait(DWORD timeoutMs);
    DWORD ExitCode() const;
    void Kill();

    DWORD ProcessId() const { return m_info.dwProcessId; }
    DWORD MainThreadId() const { return m_info.dwThreadId; }
    HANDLE Process() const { return m_info.hProcess; }
    const std::string& Error() const { return m_error; }

private:
    PROCESS_INFORMATION m_info = {};
    HANDLE m_stdoutRead = NULL;
    std::string m_pending;  // read from the pipe, not yet handed out
    std::string m_error;
};
