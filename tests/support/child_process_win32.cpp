#include "child_process_win32.h"

#include <vector>

std::string WindowsPathOf(const std::string& unixPath)
{
    std::string path = "Z:" + unixPath;
    for (char& c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
    return path;
}

ChildProcess::~ChildProcess()
{
    CloseInput();
    Kill();
    if (m_drain.joinable()) {
        m_drain.join();
    }
    if (m_info.hProcess != NULL) {
        CloseHandle(m_info.hProcess);
        CloseHandle(m_info.hThread);
    }
    if (m_stdoutRead != NULL) {
        CloseHandle(m_stdoutRead);
    }
}

bool ChildProcess::Start(const std::string& commandLine, const ChildOptions& options)
{
    SECURITY_ATTRIBUTES inherit = {sizeof(SECURITY_ATTRIBUTES), NULL, TRUE};
    HANDLE stdoutWrite = NULL;
    HANDLE stdinRead = NULL;
    if (!CreatePipe(&m_stdoutRead, &stdoutWrite, &inherit, 1 << 16) ||
        (options.pipedInput && !CreatePipe(&stdinRead, &m_stdinWrite, &inherit, 1 << 16))) {
        m_error = "CreatePipe failed";
        return false;
    }
    // The test's ends stay out of the child, or it would never read an end.
    SetHandleInformation(m_stdoutRead, HANDLE_FLAG_INHERIT, 0);
    if (m_stdinWrite != NULL) {
        SetHandleInformation(m_stdinWrite, HANDLE_FLAG_INHERIT, 0);
    }

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = options.pipedInput ? stdinRead : GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = stdoutWrite;
    startup.hStdError = options.errorsToOutput ? stdoutWrite : GetStdHandle(STD_ERROR_HANDLE);

    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    const BOOL started = CreateProcessA(NULL, line.data(), NULL, NULL, TRUE, 0, NULL, NULL,
                                        &startup, &m_info);
    const DWORD error = GetLastError();
    CloseHandle(stdoutWrite);
    if (stdinRead != NULL) {
        CloseHandle(stdinRead);
    }
    if (!started) {
        m_error = "CreateProcessA failed with " + std::to_string(error) + ": " + commandLine;
        return false;
    }
    m_drain = std::thread(&ChildProcess::Drain, this);
    return true;
}

bool ChildProcess::WriteInput(const std::string& text)
{
    DWORD written = 0;
    return m_stdinWrite != NULL &&
           WriteFile(m_stdinWrite, text.data(), static_cast<DWORD>(text.size()), &written, NULL) &&
           written == text.size();
}

void ChildProcess::CloseInput()
{
    if (m_stdinWrite != NULL) {
        CloseHandle(m_stdinWrite);
        m_stdinWrite = NULL;
    }
}

void ChildProcess::Drain()
{
    char buffer[4096];
    DWORD got = 0;
    // Ends when the child's end of the pipe closes, that is when it has ended.
    while (ReadFile(m_stdoutRead, buffer, sizeof buffer, &got, NULL) && got > 0) {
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
    if (m_info.hProcess == NULL) {
        return true;
    }
    if (WaitForSingleObject(m_info.hProcess, timeoutMs) != WAIT_OBJECT_0) {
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
    GetExitCodeProcess(m_info.hProcess, &code);
    return code;
}

void ChildProcess::Kill()
{
    if (m_info.hProcess != NULL && !Wait(0)) {
        TerminateProcess(m_info.hProcess, 99);
        Wait(5000);
    }
}

bool StartUnixCommand(const std::string& command)
{
    // Wine hands the child its own Windows-style PATH, useless to a shell.
    std::string line = "/bin/sh -c \"PATH=/usr/local/bin:/usr/bin:/bin; export PATH; " + command + "\"";
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessA(NULL, buffer.data(), NULL, NULL, FALSE, 0, NULL, NULL, &startup, &info)) {
        return false;
    }
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return true;
}

bool UnixPathExists(const std::string& unixPath)
{
    return GetFileAttributesA(WindowsPathOf(unixPath).c_str()) != INVALID_FILE_ATTRIBUTES;
}
