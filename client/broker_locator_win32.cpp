// Finding a broker to talk to: starting one, asking a thread whether it is
// one, and looking through the running processes for one.
#include "broker_client.h"
#include "broker_protocol.h"
#include "broker_messaging_win32.h"
#include "owned_handle_win32.h"
#include "system_error_text_win32.h"

#include <windows.h>

#include <tlhelp32.h>

#include <cstring>
#include <string>
#include <vector>

const char* const BROKER_EXE_NAME = "port_broker.exe";

namespace {

// The broker makes its message queue only after opening its port and block;
// until then a post to its thread fails with this code.
const DWORD ERROR_NO_QUEUE_YET = ERROR_INVALID_THREAD_ID;

std::string Thread(uint32_t threadId)
{
    return "thread " + std::to_string(threadId);
}

// Posts a request to a thread that may not have its message queue yet: with
// waitForQueue, one that has none is asked again until it has one, ends, or
// time runs out.
void PostProbe(uint32_t threadId, HANDLE thread, UINT message, int32_t argument, DWORD start,
               uint32_t timeoutMs, bool waitForQueue)
{
    DWORD error;
    while ((error = PostRequest(threadId, message, argument)) != 0) {
        if (HasEnded(thread)) {
            throw ClientError(ClientErrorKind::NoBroker, Thread(threadId) + " has ended");
        }
        if (!waitForQueue || error != ERROR_NO_QUEUE_YET) {
            throw ClientError(ClientErrorKind::NoBroker,
                              Thread(threadId) + " takes no messages, so it is not a broker");
        }
        if (GetTickCount() - start >= timeoutMs) {
            throw ClientError(ClientErrorKind::TimedOut,
                              Thread(threadId) + " did not get ready for messages in time");
        }
        Sleep(10);
    }
}

// Asks thread (whose handle is given) for its port number and baud rate, and
// whether it pushes.
BrokerInfo Probe(uint32_t threadId, HANDLE thread, uint32_t timeoutMs, bool waitForQueue)
{
    EnsureMessageQueue();
    // Answers that an earlier probe gave up on, or never waited for, must not
    // be taken for this broker's.
    DropQueued(WM_BROKER_CAPABILITIES);
    DropQueued(WM_BROKER_QUERY);
    const DWORD start = GetTickCount();
    // The capability request goes first: replies come in the order of
    // requests, so once the query is answered, the capability answer is
    // queued already or will never come, and looking for it costs no wait.
    PostProbe(threadId, thread, WM_BROKER_CAPABILITIES, 0, start, timeoutMs, waitForQueue);
    PostProbe(threadId, thread, WM_BROKER_QUERY, static_cast<int32_t>(PROBE_TAG), start, timeoutMs,
              false);
    const DWORD elapsed = GetTickCount() - start;
    MSG reply;
    switch (WaitForReply(WM_BROKER_QUERY, thread, timeoutMs > elapsed ? timeoutMs - elapsed : 0,
                         reply)) {
    case ReplyWait::Replied:
        break;
    case ReplyWait::BrokerEnded:
        throw ClientError(ClientErrorKind::NoBroker,
                          Thread(threadId) + " ended without answering");
    case ReplyWait::TimedOut:
        throw ClientError(ClientErrorKind::TimedOut,
                          Thread(threadId) + " did not answer a query in time");
    }
    BrokerInfo info;
    info.processId = GetProcessIdOfThread(thread);
    info.threadId = threadId;
    info.portNumber = WireValue(reply.wParam);
    info.baudRate = WireValue(reply.lParam);
    MSG capabilities;
    if (PeekMessageA(&capabilities, NULL, WM_BROKER_CAPABILITIES, WM_BROKER_CAPABILITIES, PM_REMOVE)) {
        info.push = (static_cast<uint32_t>(WireValue(capabilities.wParam)) & CAPABILITY_PUSH) != 0;
    }
    return info;
}

std::string StartFailure(DWORD exitCode, BrokerMode mode)
{
    const int code = static_cast<int32_t>(exitCode);
    const std::string number = " (exit code " + std::to_string(code) + ")";
    switch (code) {
    case EXIT_PORT_NOT_OPENED:
        return "the broker could not open its port" + number;
    case EXIT_SHARED_AREA_NOT_CREATED:
        return "the broker could not make its shared block" + number;
    case EXIT_SHARED_AREA_NOT_MAPPED:
        return "the broker could not map its shared block" + number;
    case EXIT_UNKNOWN_OPTION:
        return "the broker does not know an option it was given" + number +
               (mode == BrokerMode::Push ? "; a broker older than push mode does not know --push"
                                         : "");
    default:
        return "the broker ended at once with exit code " + std::to_string(code);
    }
}

}  // namespace

BrokerInfo ProbeBroker(uint32_t threadId, uint32_t timeoutMs)
{
    OwnedHandle thread(OpenThread(SYNCHRONIZE | THREAD_QUERY_LIMITED_INFORMATION, FALSE, threadId));
    if (thread.Get() == NULL) {
        throw ClientError(ClientErrorKind::NoBroker, "there is no " + Thread(threadId));
    }
    return Probe(threadId, thread.Get(), timeoutMs, false);
}

BrokerInfo StartBroker(const std::string& exePath, const std::string& portName, int32_t baudRate,
                       const std::string& logPath, uint32_t timeoutMs, BrokerMode mode)
{
    STARTUPINFOEXA startup = {};
    startup.StartupInfo.cb = sizeof startup;
    OwnedHandle log;
    HANDLE inherited = NULL;  // the attribute list reads the log's handle from here
    std::vector<char> attributes;
    if (!logPath.empty()) {
        SECURITY_ATTRIBUTES inherit = {sizeof(SECURITY_ATTRIBUTES), NULL, TRUE};
        log = OwnedHandle(CreateFileA(logPath.c_str(), FILE_APPEND_DATA,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, NULL));
        if (!log) {
            throw ClientError(ClientErrorKind::System,
                              "cannot open the log " + logPath + " " + ErrorCodeText(GetLastError()));
        }
        inherited = log.Get();
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdInput = NULL;  // the broker reads no input
        startup.StartupInfo.hStdOutput = inherited;
        startup.StartupInfo.hStdError = inherited;
        // The log is all the broker may inherit. Every other inheritable
        // handle of this process (a pipe that carries its own output, say)
        // would otherwise stay open for as long as the broker runs.
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(NULL, 1, 0, &size);
        attributes.resize(size);
        startup.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
        if (!InitializeProcThreadAttributeList(startup.lpAttributeList, 1, 0, &size) ||
            !UpdateProcThreadAttribute(startup.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                       &inherited, sizeof inherited, NULL, NULL)) {
            const DWORD error = GetLastError();
            throw ClientError(ClientErrorKind::System,
                              "cannot limit what the broker inherits " + ErrorCodeText(error));
        }
    }
    std::string commandLine = "\"" + exePath + "\" " + (mode == BrokerMode::Push ? "--push " : "") +
                              portName + " " + std::to_string(static_cast<long>(baudRate));
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    PROCESS_INFORMATION process = {};
    const BOOL started = CreateProcessA(NULL, line.data(), NULL, NULL, log ? TRUE : FALSE,
                                        log ? EXTENDED_STARTUPINFO_PRESENT : 0, NULL, NULL,
                                        &startup.StartupInfo, &process);
    const DWORD error = GetLastError();
    if (log) {
        DeleteProcThreadAttributeList(startup.lpAttributeList);
        log.Reset();  // the broker has its own copy
    }
    if (!started) {
        throw ClientError(ClientErrorKind::System, "cannot start " + exePath + " " + ErrorCodeText(error));
    }
    OwnedHandle processHandle(process.hProcess);
    OwnedHandle threadHandle(process.hThread);
    try {
        return Probe(process.dwThreadId, process.hThread, timeoutMs, true);
    } catch (const ClientError& failure) {
        if (WaitForSingleObject(process.hProcess, 1000) == WAIT_OBJECT_0) {
            DWORD exitCode = 0;
            GetExitCodeProcess(process.hProcess, &exitCode);
            throw ClientError(ClientErrorKind::NoBroker, StartFailure(exitCode, mode));
        }
        throw;
    }
}

std::vector<BrokerInfo> FindBrokers(uint32_t timeoutMs)
{
    OwnedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS | TH32CS_SNAPTHREAD, 0));
    if (!snapshot) {
        throw ClientError(ClientErrorKind::System,
                          "cannot list the running processes " + ErrorCodeText(GetLastError()));
    }
    std::vector<DWORD> brokerProcesses;
    PROCESSENTRY32 process = {};
    process.dwSize = sizeof process;
    for (BOOL more = Process32First(snapshot.Get(), &process); more;
         more = Process32Next(snapshot.Get(), &process)) {
        const char* name = std::strrchr(process.szExeFile, '\\');
        name = name != nullptr ? name + 1 : process.szExeFile;
        if (lstrcmpiA(name, BROKER_EXE_NAME) == 0) {
            brokerProcesses.push_back(process.th32ProcessID);
        }
    }

    // The list does not say which thread is a process's main one, and the
    // system may have given it others; the one that answers a query is it.
    std::vector<BrokerInfo> found;
    for (DWORD processId : brokerProcesses) {
        THREADENTRY32 thread = {};
        thread.dwSize = sizeof thread;
        for (BOOL more = Thread32First(snapshot.Get(), &thread); more;
             more = Thread32Next(snapshot.Get(), &thread)) {
            if (thread.th32OwnerProcessID != processId) {
                continue;
            }
            try {
                found.push_back(ProbeBroker(thread.th32ThreadID, timeoutMs));
                break;
            } catch (const ClientError&) {
                // not this thread
            }
        }
    }
    return found;
}

std::vector<BrokerInfo> GatherBrokers(const BrokerWanted& wanted, uint32_t timeoutMs)
{
    if (wanted.haveThread) {
        return {ProbeBroker(wanted.threadId, timeoutMs)};
    }
    return FindBrokers(timeoutMs);
}

BrokerInfo LocateBroker(const BrokerWanted& wanted, uint32_t timeoutMs, const std::string& howToChoose)
{
    const BrokerChoice choice = ChooseBroker(wanted, GatherBrokers(wanted, timeoutMs), howToChoose);
    if (!choice.whyNot.empty()) {
        throw ClientError(ClientErrorKind::NoBroker, choice.whyNot);
    }
    return choice.named[0];
}
