// Finding a running broker: asking a thread whether it is one, and looking
// through the running processes for one.
#include "broker_locator.h"

#include "broker_probe_win32.h"
#include "owned_handle_win32.h"
#include "system_error_text_win32.h"

#include <windows.h>

#include <tlhelp32.h>

#include <cstring>
#include <string>
#include <vector>

const char* const BROKER_EXE_NAME = "port_broker.exe";

BrokerInfo ProbeBroker(uint32_t threadId, uint32_t timeoutMs)
{
    OwnedHandle thread(OpenThread(SYNCHRONIZE | THREAD_QUERY_LIMITED_INFORMATION, FALSE, threadId));
    if (thread.Get() == NULL) {
        throw ClientError(ClientErrorKind::NoBroker, "there is no thread " + std::to_string(threadId));
    }
    return ProbeThread(threadId, thread.Get(), timeoutMs, false);
}

std::vector<BrokerInfo> FindBrokers(uint32_t timeoutMs)
{
    OwnedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS | TH32CS_SNAPTHREAD, 0));
    if (!snapshot) {  // the owner holds a failed snapshot as none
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
    std::vector<std::vector<uint32_t> > threadsOfEachProcess;
    for (DWORD processId : brokerProcesses) {
        std::vector<uint32_t> threads;
        THREADENTRY32 thread = {};
        thread.dwSize = sizeof thread;
        for (BOOL more = Thread32First(snapshot.Get(), &thread); more;
             more = Thread32Next(snapshot.Get(), &thread)) {
            if (thread.th32OwnerProcessID == processId) {
                threads.push_back(thread.th32ThreadID);
            }
        }
        threadsOfEachProcess.push_back(threads);
    }
    return ProbeEach(threadsOfEachProcess, timeoutMs);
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
        throw ClientError(choice.named.empty() ? ClientErrorKind::NoBroker : ClientErrorKind::SeveralBrokers,
                          choice.whyNot);
    }
    return choice.named[0];
}
