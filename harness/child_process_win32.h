// Another Windows process run beside a test, with its standard output on a
// pipe the test reads.
#pragma once

#include "exe_dir_win32.h"
#include "owned_handle_win32.h"

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

// What a child gets besides its standard output on a pipe of the test's.
struct ChildOptions {
    bool errorsToOutput = false;  // standard error on the same pipe (else the test's own)
    bool pipedInput = false;      // standard input from a pipe the test writes (else the test's own)
};

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // Kills the process if it still runs.
    ~ChildProcess();

    // Starts commandLine; false (with the reason in Error()) if it cannot.
    bool Start(const std::string& commandLine, const ChildOptions& options = ChildOptions());

    // With pipedInput: hands the child more input, or closes its input so
    // that it reads the end.
    bool WriteInput(const std::string& text);
    void CloseInput();

    // What the process wrote and was not yet handed out, without waiting.
    std::string ReadAvailable();
    // Reads one line (without its line end), or "" after timeoutMs.
    std::string ReadLine(DWORD timeoutMs);

    // For a child read only through these two: everything it has written so
    // far, kept; and a wait until text appears in it (false after timeoutMs).
    const std::string& Output();
    bool WaitForOutput(const std::string& text, DWORD timeoutMs);

    // Waits for the end of the process, and then for the last of its output
    // to be read; false on time-out.
    bool Wait(DWORD timeoutMs);
    DWORD ExitCode() const;
    void Kill();

    DWORD ProcessId() const { return m_processId; }
    DWORD MainThreadId() const { return m_threadId; }
    HANDLE Process() const { return m_process.Get(); }
    const std::string& Error() const { return m_error; }

private:
    void Drain();

    OwnedHandle m_process;
    DWORD m_processId = 0;
    DWORD m_threadId = 0;
    OwnedHandle m_stdoutRead;
    OwnedHandle m_stdinWrite;
    // The pipe is emptied all the time by a thread of its own: a child that
    // writes a lot must never block on a full pipe while the test waits for
    // something else from it. It reads only what waits, so that it can be
    // told to stop even while a process the child started holds the pipe open.
    std::thread m_drain;
    std::atomic<bool> m_drained{false};     // the pipe is at its end
    std::atomic<bool> m_stopDrain{false};
    std::mutex m_mutex;
    std::string m_pending;  // read from the pipe, not yet handed out
    std::string m_output;   // handed out through Output
    std::string m_error;
};

// Starts a Unix shell command from inside wine (wine runs Unix programs too,
// though it cannot wait for them and gives back no handle on them); callers
// watch for its effect instead.
bool StartUnixCommand(const std::string& command);

// True when the Unix path exists, as seen through wine's Z: drive.
bool UnixPathExists(const std::string& unixPath);
