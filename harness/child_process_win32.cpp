#include "child_process_win32.h"

#include "line_names.h"
#include "process_start_win32.h"

#include <utility>

ChildProcess::~ChildProcess()
{
    CloseInput();
    Kill();
    m_stopDrain = true;
    if (m_drain.joinable()) {
        m_drain.join();
    }
}

bool ChildProcess::Start(const std::string& commandLine, const ChildOptions& options)
{
    SECURITY_ATTRIBUTES inherit = {sizeof(SECURITY_ATTRIBUTES), NULL, TRUE};
    HANDLE pipeEnds[4] = {NULL, NULL, NULL, NULL};
    if (!CreatePipe(&pipeEnds[0], &pipeEnds[1], &inherit, 1 << 16) ||
        (options.pipedInput && !CreatePipe(&pipeEnds[2], &pipeEnds[3], &inherit, 1 << 16))) {
        m_error = "CreatePipe failed with " + std::to_string(GetLastError());
    }
    m_stdoutRead.Reset(pipeEnds[0]);
    const OwnedHandle stdoutWrite(pipeEnds[1]);
    const OwnedHandle stdinRead(pipeEnds[2]);
    m_stdinWrite.Reset(pipeEnds[3]);
    if (!m_error.empty()) {
        return false;
    }
    // The test's ends stay out of the child, or it would never read an end.
    SetHandleInformation(m_stdoutRead.Get(), HANDLE_FLAG_INHERIT, 0);
    if (m_stdinWrite) {
        SetHandleInformation(m_stdinWrite.Get(), HANDLE_FLAG_INHERIT, 0);
    }

    StandardHandles handles;
    handles.input = options.pipedInput ? stdinRead.Get() : GetStdHandle(STD_INPUT_HANDLE);
    handles.output = stdoutWrite.Get();
    handles.error = options.errorsToOutput ? stdoutWrite.Get() : GetStdHandle(STD_ERROR_HANDLE);
    StartedProcess started;
    if (!StartProcess(commandLine, &handles, started, m_error)) {
        return false;
    }
    // The main thread's handle goes with started: a handle held to a thread
    // that has ended keeps it known to wine, which then refuses posts to it
    // as Windows does, where it refuses posts to a thread that is gone with
    // another code; a test of clients that end must meet the latter.
    m_process = std::move(started.process);
    m_processId = started.processId;
    m_threadId = started.threadId;
    m_drain = std::thread(&ChildProcess::Drain, this);
    return true;
}

bool ChildProcess::WriteInput(const std::string& text)
{
    DWORD written = 0;
    return m_stdinWrite &&
           WriteFile(m_stdinWrite.Get(), text.data(), static_cast<DWORD>(text.size()), &written, NULL) &&
           written == text.size();
}

void ChildProcess::CloseInput()
{
    m_stdinWrite.Reset();
}

void ChildProcess::Drain()
{
    char buffer[4096];
    while (!m_stopDrain) {
        DWORD waiting = 0;
        // Fails once every writer's end is closed and all is read.
        if (!PeekNamedPipe(m_stdoutRead.Get(), NULL, 0, NULL, &waiting, NULL)) {
            break;
        }
        if (waiting == 0) {
            Sleep(1);
            continue;
        }
        DWORD got = 0;
        const DWORD ask = waiting < sizeof buffer ? waiting : static_cast<DWORD>(sizeof buffer);
        if (!ReadFile(m_stdoutRead.Get(), buffer, ask, &got, NULL) || got == 0) {
            break;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pending.append(buffer, got);
    }
    m_drained = true;
}

std::string ChildProcess::ReadAvailable()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string out;
    out.swap(m_pending);
    return out;
}

std::string ChildProcess::ReadLine(DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const size_t end = m_pending.find('\n');
            if (end != std::string::npos) {
                std::string line = m_pending.substr(0, end);
                m_pending.erase(0, end + 1);
                if (!line.empty() && line[line.size() - 1] == '\r') {
                    line.erase(line.size() - 1);
                }
                return line;
            }
        }
        if (GetTickCount() - start >= timeoutMs) {
            return "";
        }
        Sleep(5);
    }
}

const std::string& ChildProcess::Output()
{
    m_output += ReadAvailable();
    return m_output;
}

bool ChildProcess::WaitForOutput(const std::string& text, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    while (Output().find(text) == std::string::npos) {
        if (GetTickCount() - start >= timeoutMs) {
            return false;
        }
        Sleep(5);
    }
    return true;
}

bool ChildProcess::Wait(DWORD timeoutMs)
{
    if (!m_process) {
        return true;
    }
    if (WaitForSingleObject(m_process.Get(), timeoutMs) != WAIT_OBJECT_0) {
        return false;
    }
    // What it wrote last may still be on its way through the pipe. A process
    // of its own that inherited the pipe could keep it open, so wait a while
    // only, not for the pipe's end.
    const DWORD start = GetTickCount();
    while (!m_drained && GetTickCount() - start < 2000) {
        Sleep(1);
    }
    return true;
}

DWORD ChildProcess::ExitCode() const
{
    DWORD code = 0;
    GetExitCodeProcess(m_process.Get(), &code);
    return code;
}

void ChildProcess::Kill()
{
    if (m_process && !Wait(0)) {
        TerminateProcess(m_process.Get(), 99);
        Wait(5000);
    }
}

bool StartUnixCommand(const std::string& command)
{
    // Wine hands the child its own Windows-style PATH, useless to a shell.
    const std::string line = "/bin/sh -c \"PATH=/usr/local/bin:/usr/bin:/bin; export PATH; " + command + "\"";
    StartedProcess started;
    std::string error;
    const bool ok = StartProcess(line, nullptr, started, error);
    // For a Unix program wine's CreateProcessA succeeds without a process to
    // hand back: no process handle, and in the thread handle and the ids
    // whatever it left there, which was seen to be the value of a handle this
    // process holds elsewhere (a client's handle on its broker's thread, which
    // then looked ended). None of them is the child's, so none is closed.
    started.process.Release();
    started.thread.Release();
    return ok;
}

bool UnixPathExists(const std::string& unixPath)
{
    return GetFileAttributesA(WindowsPathOf(unixPath).c_str()) != INVALID_FILE_ATTRIBUTES;
}
