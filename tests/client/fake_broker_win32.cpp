#include "fake_broker_win32.h"

#include <utility>

namespace {

// The wire values the fake answers by, written out here rather than taken
// from the product, which is what the fake stands in for.
const uint32_t QUERY = 0x464;
const int32_t PROBE_TAG = 0x100;
const uint32_t CAPABILITIES = 0x46A;
const int32_t PUSH_BIT = 0x1;

// How long the thread sleeps before it looks whether it is to stop.
const DWORD STOP_LOOK_MS = 20;

}  // namespace

std::vector<FakePost> Silent(const FakeRequest&)
{
    return {};
}

FakeBroker::FakeBroker(int32_t portNumber, int32_t baudRate, FakeScript script, bool push)
    : m_portNumber(portNumber), m_baudRate(baudRate), m_script(std::move(script)), m_push(push),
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
    info.push = m_push;
    return info;
}

void FakeBroker::Run()
{
    m_queue.Announce();
    MSG msg;
    while (!m_stop) {
        MsgWaitForMultipleObjectsEx(0, NULL, STOP_LOOK_MS, QS_POSTMESSAGE, MWMO_INPUTAVAILABLE);
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            const FakeRequest request = {msg.message, static_cast<uint32_t>(msg.wParam),
                                         static_cast<int32_t>(msg.lParam)};
            std::vector<FakePost> posts;
            if (request.message == QUERY && request.argument == PROBE_TAG) {
                posts.push_back(FakePost{QUERY, m_portNumber, m_baudRate});
            } else if (request.message == CAPABILITIES) {
                if (m_push) {
                    posts.push_back(FakePost{CAPABILITIES, PUSH_BIT, 0});
                }
            } else {
                posts = m_script(request);
                // Before the answer: a client that has it finds its request recorded.
                m_requests.Add(request);
            }
            for (const FakePost& post : posts) {
                PostThreadMessageA(request.client, post.message,
                                   static_cast<WPARAM>(static_cast<uint32_t>(post.wParam)),
                                   static_cast<LPARAM>(post.lParam));
            }
        }
    }
}
