#include "bare_open_win32.h"

#include "bench_setup.h"
#include "clock_win32.h"
#include "cpu_time_win32.h"
#include "owned_handle_win32.h"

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
    const double cpuStart = ThreadCpuSeconds(GetCurrentThread());
    const double start = Seconds();
    for (int i = 0; i < count; ++i) {
        cost.failedAt = OpenAsPushBroker(name);
        cost.error = GetLastError();
        if (cost.failedAt.empty()) {
            throw std::runtime_error(name + " opened although its line is gone");
        }
    }
    const double wall = Seconds() - start;
    cost.cpuSeconds = (ThreadCpuSeconds(GetCurrentThread()) - cpuStart) / count;
    cost.wallSeconds = wall / count;
    return cost;
}
