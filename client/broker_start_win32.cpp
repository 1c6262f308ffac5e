// Starting a broker: its program run with the log as all it inherits, and
// waited for until it answers or ends.
#include "broker_start.h"

#include "broker_probe_win32.h"
#include "owned_handle_win32.h"
#include "start_arguments.h"
#include "start_failure.h"
#include "start_output_win32.h"
#include "system_error_text_win32.h"

#include <windows.h>

#include <string>
#include <vector>

BrokerInfo StartBroker(const std::string& exePath, const std::string& portName, int32_t baudRate,
                       const std::string& logPath, uint32_t timeoutMs, BrokerMode mode)
{
    BrokerStartOptions options;
    options.mode = mode;
    return StartBroker(exePath, portName, baudRate, logPath, timeoutMs, options);
}

BrokerInfo StartBroker(const std::string& exePath, const std::string& portName, int32_t baudRate,
                       const std::string& logPath, uint32_t timeoutMs,
                       const BrokerStartOptions& options)
{
    std::string wrong;
    if (!CheckStartPortName(portName, wrong)) {
        throw ClientError(ClientErrorKind::BadArgument, wrong);
    }
    if (!CheckPortSettings(options.line, wrong)) {
        throw ClientError(ClientErrorKind::BadArgument, "line settings: " + wrong);
    }
    // The broker writes its log to the file named, or to nowhere once it has
    // started: never to this process's console or pipes, which would hold
    // whoever waits for this process's output for as long as the broker runs.
    StartOutput output(logPath);
    HANDLE inherited = output.BrokerEnd();  // the attribute list reads the handle from here
    STARTUPINFOEXA startup = {};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = NULL;  // the broker reads no input
    startup.StartupInfo.hStdOutput = inherited;
    startup.StartupInfo.hStdError = inherited;
    // The log is all the broker may inherit. Every other inheritable handle
    // of this process (a pipe that carries its own output, say) would
    // otherwise stay open for as long as the broker runs.
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(NULL, 1, 0, &size);
    std::vector<char> attributes(size);
    startup.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
    if (!InitializeProcThreadAttributeList(startup.lpAttributeList, 1, 0, &size) ||
        !UpdateProcThreadAttribute(startup.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                   &inherited, sizeof inherited, NULL, NULL)) {
        const DWORD error = GetLastError();
        throw ClientError(ClientErrorKind::System,
                          "cannot limit what the broker inherits " + ErrorCodeText(error));
    }
    std::string commandLine = "\"" + exePath + "\" " + (options.mode == BrokerMode::Push ? "--push " : "") +
                              (options.status ? "--status " : "") + (options.stay ? "--stay " : "") +
                              (options.quietReads ? "--quiet-reads " : "");
    for (const std::string& word : LineOptionWords(options.line)) {
        commandLine += word + " ";
    }
    commandLine += portName + " " + std::to_string(static_cast<long>(baudRate));
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    PROCESS_INFORMATION process = {};
    // Detached: not one of the processes of this console, so closing the
    // console window a client was started from does not end every client's line.
    const BOOL started = CreateProcessA(NULL, line.data(), NULL, NULL, TRUE,
                                        EXTENDED_STARTUPINFO_PRESENT | DETACHED_PROCESS, NULL, NULL,
                                        &startup.StartupInfo, &process);
    const DWORD error = GetLastError();
    DeleteProcThreadAttributeList(startup.lpAttributeList);
    output.HandedOver();  // the broker has its own copy
    if (!started) {
        throw ClientError(ClientErrorKind::System, "cannot start " + exePath + " " + ErrorCodeText(error));
    }
    OwnedHandle processHandle(process.hProcess);
    OwnedHandle threadHandle(process.hThread);
    try {
        return ProbeThread(process.dwThreadId, process.hThread, timeoutMs, true);
    } catch (const ClientError& failure) {
        if (WaitForSingleObject(process.hProcess, 1000) == WAIT_OBJECT_0) {
            DWORD exitCode = 0;
            GetExitCodeProcess(process.hProcess, &exitCode);
            throw StartFailure(static_cast<int32_t>(exitCode), portName, output.Written());
        }
        throw;
    }
}
