#include "bare_open_win32.h"

#include "bench_setup.h"
#include "clock_win32.h"
#include "cpu_time_win32.h"
#include "linux_process_win32.h"
#include "owned_handle_win32.h"
#include "serial_port.h"

#include <windows.h>

#include <stdexcept>

namespace {

// The push broker's time-outs: a read returns what waits, or stays pending
// until a byte comes.
const COMMTIMEOUTS PUSH_TIMEOUTS = {MAXDWORD, MAXDWORD, 0xFFFFFFFE, 0, 0};
const DWORD QUEUE_SIZE = 10000;

// One open as the push broker's; "" when every step took, else the call
// that failed (GetLastError tells why). Closes what it opened either way.
const char* OpenAsPushBroker(const std::string& name)
{
    const OwnedHandle port(CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING,
                                       FILE_FLAG_OVERLAPPED, NULL));
    if (!port) {
        return "CreateFileA";
    }
    const OwnedHandle event(CreateEventA(NULL, TRUE, FALSE, NULL));
    COMMTIMEOUTS timeouts = PUSH_TIMEOUTS;
    DCB dcb = {};
    dcb.DCBlength = sizeof dcb;
    if (!event) {
        return "CreateEventA";
    }
    if (!SetCommTimeouts(port.Get(), &timeouts)) {
        return "SetCommTimeouts";
    }
    if (!GetCommState(port.Get(), &dcb)) {
        return "GetCommState";
    }
    dcb.BaudRate = static_cast<DWORD>(BENCH_BAUD);
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    if (!SetCommState(port.Get(), &dcb)) {
        return "SetCommState";
    }
    if (!SetupComm(port.Get(), QUEUE_SIZE, QUEUE_SIZE)) {
        return "SetupComm";
    }
    return GetCommState(port.Get(), &dcb) ? "" : "GetCommState";
}

// This program's CPU time from here on, to the nanosecond from its Linux
// process where that is found (its other threads are idle meanwhile), else
// this thread's in clock ticks, which miss much of a thread that keeps
// waiting on the wineserver.
class OwnCpu {
public:
    OwnCpu() : m_pid(LinuxProcessOfProgram(ExePath())), m_start(Now()) {}
    double Spent() const { return Now() - m_start; }

private:
    static std::string ExePath()
    {
        char path[MAX_PATH];
        const DWORD length = GetModuleFileNameA(NULL, path, MAX_PATH);
        return std::string(path, length < MAX_PATH ? length : 0);
    }
    double Now() const
    {
        double seconds = 0;
        return m_pid != 0 && LinuxCpuSeconds(m_pid, seconds) ? seconds : ThreadCpuSeconds(GetCurrentThread());
    }

    uint32_t m_pid;
    double m_start;
};

// One failed attempt as the broker makes it: the open throws, the exception
// is caught and its error text taken, the port closed.
void AttemptThroughPortClass(CSerialPort& port, const std::string& name)
{
    try {
        port.OpenPort(name.c_str(), BENCH_BAUD, NOPARITY, 8, ONESTOPBIT, FLOW_CONTROL_NONE, PortIo::Overlapped);
    } catch (CSerialException* exception) {
        const std::string text = exception->ErrorText();
        delete exception;
        port.ClosePort();
        return;
    }
    throw std::runtime_error(name + " opened although its line is gone");
}

}  // namespace

std::vector<double> BareOpens(const std::string& name, int count)
{
    std::vector<double> samples;
    for (int i = 0; i < count; ++i) {
        const double start = Seconds();
        const std::string failed = OpenAsPushBroker(name);
        if (!failed.empty()) {
            throw std::runtime_error("the bare open of " + name + " failed in " + failed + " (error " +
                                     std::to_string(GetLastError()) + ")");
        }
        samples.push_back(Seconds() - start);
    }
    return samples;
}

AttemptCost BareFailedAttempts(const std::string& name, int count)
{
    AttemptCost cost = {0, 0, "", 0};
    const OwnCpu cpu;
    const double start = Seconds();
    for (int i = 0; i < count; ++i) {
        cost.failedAt = OpenAsPushBroker(name);
        cost.error = GetLastError();
        if (cost.failedAt.empty()) {
            throw std::runtime_error(name + " opened although its line is gone");
        }
    }
    const double wall = Seconds() - start;
    cost.cpuSeconds = cpu.Spent() / count;
    cost.wallSeconds = wall / count;
    return cost;
}

double PortClassAttemptSeconds(const std::string& name, int count)
{
    CSerialPort port;
    const OwnCpu cpu;
    for (int i = 0; i < count; ++i) {
        AttemptThroughPortClass(port, name);
    }
    return cpu.Spent() / count;
}

double PacedAttemptSeconds(const std::string& name, double seconds)
{
    const int count = static_cast<int>(seconds);
    CSerialPort port;
    const OwnCpu cpu;
    for (int i = 0; i < count; ++i) {
        MsgWaitForMultipleObjectsEx(0, NULL, 1000, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
        }
        AttemptThroughPortClass(port, name);
    }
    return cpu.Spent() / count;
}
