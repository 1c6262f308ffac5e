// A broker played by a thread of the test process, for the paths a real one
// never takes: silence, late replies, replies the protocol does not allow,
// notifications of bytes long overwritten. It answers the probe query as a
// broker does, with its port number and baud rate, and the capability request
// as a broker of its mode does: a push broker with the push bit, any other not
// at all. Every other request is recorded and handed to the test's script,
// and whatever the script returns is posted to the client that asked: at
// once, or late or never, as its habits say. Clients find its shared block by
// the port number, so the test makes that block (SharedBlock::Create).
#pragma once

#include "broker_info.h"
#include "message_log.h"
#include "queue_ready_win32.h"

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The wire values the fake and the tests of it speak, written out here rather
// than taken from the product, which is what the fake stands in for.
const uint32_t WIRE_QUERY = 0x464;
const uint32_t WIRE_REGISTER = 0x465;
const uint32_t WIRE_UNREGISTER = 0x466;
const uint32_t WIRE_SEND = 0x467;
const uint32_t WIRE_CAPABILITIES = 0x46A;
const int32_t WIRE_PROBE_TAG = 0x100;
const int32_t WIRE_PUSH_BIT = 0x1;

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

// When the fake posts what it answers a request with.
enum class FakeWhen {
    Now,
    // Held until the fake answers a request it does not hold (the client's
    // next request, say), or gives one up, or Release: posted just before
    // that, as a broker's answers come in order. An answer that comes after
    // the client gave up on it, whatever the time-out.
    Late,
    // Never, as from a broker whose post of it failed for good.
    Never
};

// Decides, on the fake's thread, when a request is answered: every request,
// probe queries and capability requests included.
using FakeTiming = std::function<FakeWhen(const FakeRequest& request)>;

// Answers everything at once.
FakeWhen AtOnce(const FakeRequest& request);

struct FakeHabits {
    bool push = false;  // answers the capability request with the push bit
    FakeTiming timing = AtOnce;
    // The block's SendFlag, cleared once a send request is answered, or its
    // answer given up, as the broker does: a send answered late holds the
    // buffer till then. Null: the script sees to the flag itself.
    volatile LONG* sendFlag = nullptr;
};

class FakeBroker {
public:
    FakeBroker(int32_t portNumber, int32_t baudRate, FakeScript script, bool push = false);
    FakeBroker(int32_t portNumber, int32_t baudRate, FakeScript script, const FakeHabits& habits);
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

    // Posts every answer held back so far, as the next answer would, and
    // returns once it has (false if the fake's thread did not get to it in
    // a long while). Callable from any thread but the fake's own.
    bool Release();

private:
    struct Held {
        uint32_t client;
        uint32_t message;  // of the request
        std::vector<FakePost> posts;
    };
    void Run();
    // What the fake answers a request with, and when.
    std::vector<FakePost> AnswerTo(const FakeRequest& request);
    // Posts the answers and lets go of the send buffer as the broker would.
    void Answer(const Held& answer);
    void AnswerHeld();

    const int32_t m_portNumber;
    const int32_t m_baudRate;
    const FakeScript m_script;
    const FakeHabits m_habits;
    std::atomic<bool> m_stop{false};
    MessageLog<FakeRequest> m_requests;
    std::vector<Held> m_held;  // the fake's thread's own
    std::mutex m_releaseMutex;
    std::condition_variable m_released;
    uint64_t m_releasesAsked = 0;
    uint64_t m_releasesDone = 0;
    QueueReady m_queue;
    uint32_t m_threadId = 0;
    // Last: the thread uses every member above from its first instruction.
    std::thread m_thread;
};
