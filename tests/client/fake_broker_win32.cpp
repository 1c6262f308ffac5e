#include "fake_broker_win32.h"

#include <chrono>
#include <utility>

namespace {

// Asks the fake's thread to post what it holds, with the number of the ask
// in wParam; no broker message has this number.
const UINT RELEASE = WM_APP + 0x100;

// How long the thread sleeps before it looks whether it is to stop.
const DWORD STOP_LOOK_MS = 20;

// How long Release waits for the fake's thread, which answers within moments
// unless something is badly wrong.
const DWORD RELEASE_WAIT_MS = 20000;

FakeHabits HabitsOf(bool push)
{
    FakeHabits habits;
    habits.push = push;
    return habits;
}

}  // namespace

std::vector<FakePost> Silent(const FakeRequest&)
{
    return {};
}

FakeWhen AtOnce(const FakeRequest&)
{
    return FakeWhen::Now;
}

FakeBroker::FakeBroker(int32_t portNumber, int32_t baudRate, FakeScript script, bool push)
    : FakeBroker(portNumber, baudRate, std::move(script), HabitsOf(push))
{
}

FakeBroker::FakeBroker(int32_t portNumber, int32_t baudRate, FakeScript script,
                       const FakeHabits& habits)
    : m_portNumber(portNumber), m_baudRate(baudRate), m_script(std::move(script)), m_habits(habits),
      m_thread(&FakeBroker::Run, this)
{
    // Should the thread never get going, its id stays 0 and every test of it
    // fails on that.
    m_threadId = m_queue.WaitForId(20000);
}

FakeBroker::~FakeBroker()
{
    m_stop = true;
    m_thread.join();
}

BrokerInfo FakeBroker::Info() const
{
    BrokerInfo info;
    info.processId = GetCurrentProcessId();
    info.threadId = m_threadId;
    info.portNumber = m_portNumber;
    info.baudRate = m_baudRate;
    info.push = m_habits.push;
    return info;
}

bool FakeBroker::Release()
{
    std::unique_lock<std::mutex> lock(m_releaseMutex);
    const uint64_t ask = ++m_releasesAsked;
    if (!PostThreadMessageA(m_threadId, RELEASE, static_cast<WPARAM>(ask), 0)) {
        return false;
    }
    return m_released.wait_for(lock, std::chrono::milliseconds(RELEASE_WAIT_MS),
                               [&]() { return m_releasesDone >= ask; });
}

void FakeBroker::Run()
{
    m_queue.Announce();
    MSG msg;
    while (!m_stop) {
        MsgWaitForMultipleObjectsEx(0, NULL, STOP_LOOK_MS, QS_POSTMESSAGE, MWMO_INPUTAVAILABLE);
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            if (msg.message == RELEASE) {
                AnswerHeld();
                {
                    std::lock_guard<std::mutex> lock(m_releaseMutex);
                    m_releasesDone = static_cast<uint64_t>(msg.wParam);
                }
                m_released.notify_all();
                continue;
            }
            const FakeRequest request = {msg.message, static_cast<uint32_t>(msg.wParam),
                                         static_cast<int32_t>(msg.lParam)};
            Held answer = {request.client, request.message, AnswerTo(request)};
            const FakeWhen when = m_habits.timing(request);
            if (when == FakeWhen::Late) {
                m_held.push_back(answer);
                continue;
            }
            // What was held goes first, as a broker's answers to earlier
            // requests would.
            AnswerHeld();
            if (when == FakeWhen::Never) {
                answer.posts.clear();
            }
            Answer(answer);
        }
    }
}

std::vector<FakePost> FakeBroker::AnswerTo(const FakeRequest& request)
{
    if (request.message == WIRE_QUERY && request.argument == WIRE_PROBE_TAG) {
        return {FakePost{WIRE_QUERY, m_portNumber, m_baudRate}};
    }
    if (request.message == WIRE_CAPABILITIES) {
        return m_habits.push ? std::vector<FakePost>{FakePost{WIRE_CAPABILITIES, WIRE_PUSH_BIT, 0}}
                             : std::vector<FakePost>();
    }
    std::vector<FakePost> posts = m_script(request);
    // Before the answer: a client that has it finds its request recorded.
    m_requests.Add(request);
    return posts;
}

void FakeBroker::Answer(const Held& answer)
{
    for (const FakePost& post : answer.posts) {
        PostThreadMessageA(answer.client, post.message,
                           static_cast<WPARAM>(static_cast<uint32_t>(post.wParam)),
                           static_cast<LPARAM>(post.lParam));
    }
    if (answer.message == WIRE_SEND && m_habits.sendFlag != nullptr) {
        InterlockedExchange(m_habits.sendFlag, 0);
    }
}

void FakeBroker::AnswerHeld()
{
    for (const Held& answer : m_held) {
        Answer(answer);
    }
    m_held.clear();
}
