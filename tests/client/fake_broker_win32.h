// A broker played by a thread of the test process, for the paths a real one
// never takes: silence, late replies, replies the protocol does not allow,
// notifications of bytes long overwritten. It answers the probe query as a
// broker does, with its port number and baud rate, and the capability request
// as a broker of its mode does: a push broker with the push bit, any other not
// at all. Every other request is recorded and handed to the test's script,
// and whatever the script returns is posted to the client that asked. Clients
// find its shared block by the port number, so the test makes that block
// (SharedBlock::Create).
#pragma once

#include "broker_info.h"
#include "message_log.h"
#include "queue_ready_win32.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

struct FakeRequest {
    uint32_t message;
    uint32_t client;   // the thread that asked, and gets the script's posts
    int32_t argument;  // lParam
};

struct FakePost {
    uint32_t message;
    int32_t wParam;
    int32_t lParam;
};

// Runs on the fake broker's thread, once per request in the order they came.
using FakeScript = std::function<std::vector<FakePost>(const FakeRequest& request)>;

// A script that never answers.
std::vector<FakePost> Silent(const FakeRequest& request);

class FakeBroker {
public:
    FakeBroker(int32_t portNumber, int32_t baudRate, FakeScript script, bool push = false);
    ~FakeBroker();
    FakeBroker(const FakeBroker&) = delete;
    FakeBroker& operator=(const FakeBroker&) = delete;

    // What ProbeBroker would find.
    BrokerInfo Info() const;

    // Takes the first recorded request with that message number, waiting up
    // to timeoutMs for it; false when none came.
    bool WaitForRequest(uint32_t message, FakeRequest* request, DWORD timeoutMs)
    {
        return m_requests.Take(message, request, timeoutMs);
    }
    // Every request recorded and not taken, in order.
    std::vector<FakeRequest> Requests() { return m_requests.All(); }

private:
    void Run();

    const int32_t m_portNumber;
    const int32_t m_baudRate;
    const FakeScript m_script;
    const bool m_push;
    std::atomic<bool> m_stop{false};
    MessageLog<FakeRequest> m_requests;
    QueueReady m_queue;
    uint32_t m_threadId = 0;
    // Last: the thread uses every member above from its first instruction.
    std::thread m_thread;
};
