// The soak's controller (soak_controller_win32.cpp): the broker, the device
// and the clients started in turn, the stream watched for its set time,
// everyone stopped in order, and the checks and figures; with the line of a
// push broker pulled and put back as often as asked (soak_line_pulls_win32.cpp).
#pragma once

#include "broker_log_tally.h"
#include "owned_handle_win32.h"
#include "process_memory_win32.h"
#include "shared_block_win32.h"
#include "shared_port_area.h"
#include "soak_clients_win32.h"
#include "soak_device_win32.h"
#include "soak_memory.h"
#include "soak_report.h"
#include "soak_win32.h"
#include "started_broker_win32.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

const int32_t SOAK_BAUD = 115200;
const DWORD SOAK_START_TIMEOUT_MS = 30000;
const DWORD SOAK_END_TIMEOUT_MS = 120000;

class Soak {
public:
    explicit Soak(const SoakSettings& settings) : m_settings(settings) {}

    int Run();

private:
    void Fail(const std::string& text)
    {
        std::printf("FAIL: %s\n", text.c_str());
        std::fflush(stdout);
        ++m_failures;
    }
    // Ends the run at once: kills what it started (each by its own handle)
    // and leaves the device threads to the process's end.
    [[noreturn]] void Abort(const std::string& text);
    void StartBrokerAndDevice();
    void StartClients();
    void PumpLog();
    void StartClient(ClientRole role, int id, int tag, const char* waitFor);
    // Reads the log and the clients' output, and ends the run when the broker,
    // a client or the device has failed.
    void CheckEveryone();
    // Looks every few milliseconds until done() holds, checking everyone
    // meanwhile; ends the run when it does not within the time-out.
    void WaitUntil(const std::string& what, const std::function<bool()>& done, DWORD timeoutMs = SOAK_START_TIMEOUT_MS);
    // The line as the broker publishes it; ends the run when it cannot be read.
    BrokerLine Line();
    // The pulls (soak_line_pulls_win32.cpp).
    void PullTheLine(int pull);
    void TakeTheLineAway(uint64_t pull);
    void PutTheLineBack(uint64_t pull);
    void CheckStatusCounts(const BrokerLine& line, uint64_t lost, uint64_t back, const char* state);
    void WatchWhileStreaming();
    ProcessMemory BrokerMemory();
    void StopInOrder();

    SoakSettings m_settings;
    int m_failures = 0;
    std::unique_ptr<StartedBroker> m_broker;
    std::string m_logPath;
    uint64_t m_logRead = 0;
    int32_t m_ringBase = 0;
    std::unique_ptr<BrokerLogTally> m_log;
    Device m_device;
    SoakClients m_clients;
    NamedMapping m_gateMapping;
    ReaderGate* m_gate = nullptr;
    SharedBlock m_block;  // the broker's block, held for the whole run
    const SharedPortArea* m_area = nullptr;
    OwnedHandle m_stop;
    OwnedHandle m_finish;
    OwnedHandle m_tail;
    std::unique_ptr<MemoryWatch> m_memory;
    LineOutages m_outages;  // the controller's part: the status block's counts and the time gone
};
