// A program built elsewhere against the unpacked package (PortBroker::client),
// run with the package's own broker on the virtual line COM5 while it plays
// the device at the far end, COM105; then the package's C example
// (PortBroker::c_client, built beside this program) through the same broker.
//   package_consumer PACKAGE_BROKER_EXE
#include "broker_client.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

const DWORD TIMEOUT_MS = 20000;

std::string Folder(const std::string& path)
{
    return path.substr(0, path.find_last_of("\\/") + 1);
}

class Device {
public:
    Device()
        : m_handle(CreateFileA("\\\\.\\COM105", GENERIC_READ | GENERIC_WRITE, 0, NULL,
                               OPEN_EXISTING, 0, NULL))
    {
    }
    ~Device() { CloseHandle(m_handle); }
    bool Opened() const { return m_handle != INVALID_HANDLE_VALUE; }

    bool Write(const std::string& text)
    {
        DWORD written = 0;
        return WriteFile(m_handle, text.data(), static_cast<DWORD>(text.size()), &written, NULL) &&
               written == text.size();
    }

    // Reads until count bytes have come or the time-out passes; never asks
    // for more than waits, since a read of a pty blocks until it has all.
    std::string Read(size_t count)
    {
        std::string text;
        const DWORD start = GetTickCount();
        while (text.size() < count && GetTickCount() - start < TIMEOUT_MS) {
            COMSTAT status = {};
            DWORD errors = 0;
            if (!ClearCommError(m_handle, &errors, &status) || status.cbInQue == 0) {
                Sleep(2);
                continue;
            }
            std::vector<char> chunk(status.cbInQue);
            DWORD got = 0;
            if (ReadFile(m_handle, chunk.data(), status.cbInQue, &got, NULL)) {
                text.append(chunk.data(), got);
            }
        }
        return text;
    }

private:
    HANDLE m_handle;
};

bool Check(bool holds, const char* what)
{
    std::printf("package consumer: %s: %s\n", holds ? "ok" : "FAILED", what);
    return holds;
}

// Runs the C example from folder (this program's) and answers, as the
// device, the line it sends; true when it got the answer.
bool RunCExample(const std::string& folder, Device& device)
{
    std::string line = "\"" + folder + "c_client.exe\" 5 2 \"from C\"";
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessA(NULL, buffer.data(), NULL, NULL, FALSE, 0, NULL, NULL, &startup, &info)) {
        return Check(false, "the C example starts");
    }
    bool answered = Check(device.Read(8) == "from C\r\n", "the C example's line reaches the device") &&
                    Check(device.Write("reply to C\r\n"), "the device answers the C example");
    DWORD code = 99;
    if (WaitForSingleObject(info.hProcess, TIMEOUT_MS) != WAIT_OBJECT_0) {
        TerminateProcess(info.hProcess, 99);
    }
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return Check(answered && code == 0, "the C example received the answer and ended with 0");
}

}  // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, NULL, _IONBF, 0);
    if (argc != 2) {
        std::fprintf(stderr, "usage: package_consumer PACKAGE_BROKER_EXE\n");
        return 2;
    }
    Device device;
    if (!Check(device.Opened(), "the device's end of COM5 opens")) {
        return 1;
    }
    try {
        ClientOptions options;
        options.replyTimeoutMs = TIMEOUT_MS;
        const BrokerInfo broker = StartBroker(argv[1], "COM5", 9600, "", TIMEOUT_MS, BrokerMode::Push);
        BrokerClient client(broker, options);
        client.Register(1);
        client.Send(std::string("from C++\r\n"));
        bool passed = Check(device.Read(10) == "from C++\r\n", "a send reaches the device") &&
                      Check(device.Write("reply\r\n"), "the device answers");
        RingBurst burst;
        std::string received;
        while (passed && received.size() < 7 && client.Receive(burst, TIMEOUT_MS)) {
            received.append(burst.bytes.begin(), burst.bytes.end());
        }
        passed = passed && Check(received == "reply\r\n", "the answer is received") &&
                 RunCExample(Folder(argv[0]), device);
        client.QuitBroker();
        passed = Check(client.WaitForBrokerEnd(TIMEOUT_MS), "the broker ends when told") && passed;
        return passed ? 0 : 1;
    } catch (const ClientError& error) {
        std::printf("package consumer: FAILED: %s\n", error.what());
        return 1;
    }
}
