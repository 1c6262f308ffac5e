// End-to-end test pieces: the real broker exe started as a client program
// starts it, client threads that record what the broker posts them, and the
// device's end of a virtual serial line.
#pragma once

#include "child_process_win32.h"
#include "message_log.h"
#include "owned_handle_win32.h"
#include "queue_ready_win32.h"
#include "virtual_line_win32.h"  // StopVirtualLine, StartVirtualLine

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

const DWORD E2E_TIMEOUT_MS = 20000;

struct SharedPortArea;

class BrokerSession {
public:
    // Starts port_broker.exe with the arguments and waits for its start-up
    // line, or its end. False if it could not be started.
    bool Start(const std::string& arguments);

    // Everything the broker has written, read up to now.
    const std::string& Output() { return m_process.Output(); }
    // Reads until text appears (or the time-out passes); true when it did.
    bool WaitForOutput(const std::string& text, DWORD timeoutMs = E2E_TIMEOUT_MS)
    {
        return m_process.WaitForOutput(text, timeoutMs);
    }
    // Waits for the end of the process and reads the rest of its output.
    bool WaitForExit(DWORD* exitCode, DWORD timeoutMs = E2E_TIMEOUT_MS);

    // Posts to the broker's main thread, retrying while its queue is not yet made.
    bool Post(uint32_t message, uint32_t wParam, uint32_t lParam);

    DWORD ThreadId() const { return m_process.MainThreadId(); }

private:
    ChildProcess m_process;
};

struct Received {
    uint32_t message;
    uint32_t wParam;
    uint32_t lParam;
};

// A client thread of the test process: it has a message queue and records
// every message posted to it. Given a port number, it also maps that block
// and copies each announced burst out of the ring as it arrives.
class ClientThread {
public:
    explicit ClientThread(int blockPort = -1);
    ~ClientThread();
    ClientThread(const ClientThread&) = delete;
    ClientThread& operator=(const ClientThread&) = delete;

    uint32_t Id() const { return m_threadId; }
    // Takes the first recorded message with that number, waiting for it.
    bool WaitFor(uint32_t message, Received* received, DWORD timeoutMs = E2E_TIMEOUT_MS)
    {
        return m_received.Take(message, received, timeoutMs);
    }
    // All messages recorded so far (not taken by WaitFor), in order.
    std::vector<Received> Recorded() { return m_received.All(); }
    // The bytes of every announced burst, in order.
    std::vector<uint8_t> Bursts();
    // Ends the thread; its id then names no running thread.
    void Stop();

private:
    void Run(int blockPort);
    void Record(const MSG& msg, const SharedPortArea* area);

    MessageLog<Received> m_received;
    QueueReady m_queue;
    uint32_t m_threadId = 0;  // 0 when the thread never got going: every test of it then fails
    std::mutex m_mutex;  // guards the bursts
    std::vector<uint8_t> m_bursts;
    // Tells the thread to end. An event rather than a message: a post can
    // fail, and the thread may already have left its queue.
    OwnedHandle m_stop{CreateEventA(NULL, TRUE, FALSE, NULL)};
    // Last: the thread starts in the constructor and uses every member above,
    // which must be made (and not reset) before it runs.
    std::thread m_thread;
};

// The device's end of a virtual line, opened through its COM name.
class DeviceEnd {
public:
    bool Open(const std::string& comName);
    // False if a write fails or takes nothing.
    bool Write(const std::vector<uint8_t>& bytes);
    // Reads until count bytes have come or the time-out passes.
    std::vector<uint8_t> Read(size_t count, DWORD timeoutMs = E2E_TIMEOUT_MS);

private:
    OwnedHandle m_handle;
};

// The device writing on a thread of its own, as it must when a stream is
// longer than the line holds: the line drains only as the broker reads.
class BackgroundWrite {
public:
    // Starts writing the pieces, in order, through device; given a rate,
    // never faster than that many bytes a second, as a device that must not
    // outrun a line without flow control.
    BackgroundWrite(DeviceEnd& device, std::vector<std::vector<uint8_t> > pieces, uint32_t bytesPerSecond = 0);
    // Finishes, cancelling a write that still hangs after the time-out.
    ~BackgroundWrite();
    BackgroundWrite(const BackgroundWrite&) = delete;
    BackgroundWrite& operator=(const BackgroundWrite&) = delete;

    // True once the writer is through, every piece written or a write
    // failed; never waits.
    bool Done() const { return WaitForSingleObject(m_done.Get(), 0) == WAIT_OBJECT_0; }
    // Waits until every piece is written or the time-out passes; true when
    // every write went through.
    bool Finish(DWORD timeoutMs = E2E_TIMEOUT_MS);

private:
    OwnedHandle m_done;  // set by the writer when it is through, however it went
    std::atomic<DWORD> m_writerId{0};
    std::atomic<bool> m_written{true};  // set false by the writer, and by a Finish that gives up on it
    std::thread m_thread;  // last: it starts with every member above made
};

// The bytes of a text, as the device sends or reads them.
inline std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The stream the receive tests send: a pattern in which a byte out of place,
// repeated or lost shows. PatternByte(i) is its byte at offset i.
uint8_t PatternByte(uint64_t offset);
std::vector<uint8_t> PatternBytes(size_t count);

// The pattern's first count bytes in pieces of pieceSize.
std::vector<std::vector<uint8_t> > PatternPieces(size_t count, size_t pieceSize);

// The system's own text for an error code, as FormatMessageA gives it.
std::string SystemText(DWORD code);

// The broker clears SendFlag just after it has posted its reply to a send, so
// a client that has the reply may still see the flag set for a moment.
bool WaitForSendFlagClear(const SharedPortArea* area, DWORD timeoutMs = E2E_TIMEOUT_MS);
