// The real broker exe, started as its clients start it (StartBroker) with its
// log going to a file: a file takes the log line by line at once, where a
// pipe would hold the broker up whenever its reader fell behind. The log is
// read back with growing_file_win32.h.
#pragma once

#include "broker_client.h"
#include "owned_handle_win32.h"

#include <windows.h>

#include <cstdint>
#include <string>

class StartedBroker {
public:
    // Starts exePath on portName in mode, its log appended to logPath, and
    // waits until it answers. Throws ClientError as StartBroker does, and of
    // kind System when its process cannot be opened (the broker is then told
    // to quit).
    StartedBroker(const std::string& exePath, const std::string& portName, int32_t baudRate,
                  const std::string& logPath, uint32_t timeoutMs, BrokerMode mode);
    // The same with the options' mode and words (--status, line settings).
    StartedBroker(const std::string& exePath, const std::string& portName, int32_t baudRate,
                  const std::string& logPath, uint32_t timeoutMs, const BrokerStartOptions& options);
    // The broker ends when its last client unregisters; one that is still up
    // after a moment is told to quit, and stopped if it will not.
    ~StartedBroker();
    StartedBroker(const StartedBroker&) = delete;
    StartedBroker& operator=(const StartedBroker&) = delete;

    const BrokerInfo& Info() const { return m_info; }
    // Open for querying its memory, for waiting on its end and for ending it.
    HANDLE Process() const { return m_process.Get(); }
    // True once it has ended; false after timeoutMs.
    bool Wait(DWORD timeoutMs) const;
    DWORD ExitCode() const;
    // Ends it at once if it still runs.
    void Kill();

private:
    BrokerInfo m_info;
    OwnedHandle m_process;
};
