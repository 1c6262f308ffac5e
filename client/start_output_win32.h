// What a broker writes while it starts, kept for the reason it gives should
// it end at once (start_failure.h). Its output goes to the log named, whose
// new part is read back; with no log named, to a pipe that a thread of this
// process drains until the start is over. Once it is, the pipe is closed and
// the broker's later output goes nowhere, as without a log it always did: a
// write to the closed pipe fails at once, so the broker is never held up.
#pragma once

#include "owned_handle_win32.h"

#include <windows.h>

#include <string>

class StartOutput {
public:
    // Opens the log for appending (made when missing), or makes the pipe and
    // starts its reader. Throws ClientError(System) naming the log, or the
    // pipe, with the system's words for the error.
    explicit StartOutput(const std::string& logPath);
    // Stops the reader and closes the pipe.
    ~StartOutput();
    StartOutput(const StartOutput&) = delete;
    StartOutput& operator=(const StartOutput&) = delete;

    // The inheritable handle the broker gets as its standard output and error.
    HANDLE BrokerEnd() const { return m_brokerEnd.Get(); }
    // Closes this process's copy of that handle once the broker has its own.
    void HandedOver() { m_brokerEnd.Reset(); }

    // What the broker wrote from its start on, its first few KB, once it has
    // ended: read back from the log, or what the reader took from the pipe.
    std::string Written();

private:
    static DWORD WINAPI Drain(LPVOID self);
    void StopDraining();

    std::string m_logPath;   // empty: the pipe
    LARGE_INTEGER m_logStart = {};  // the log's size before the broker wrote to it
    OwnedHandle m_brokerEnd;
    OwnedHandle m_pipe;      // this process's end, read by m_reader
    OwnedHandle m_stop;      // tells the reader to let go
    OwnedHandle m_reader;
    std::string m_drained;   // the reader's until it ends, then this thread's
};
