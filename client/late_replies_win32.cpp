#include "late_replies_win32.h"

#include "broker_messaging_win32.h"
#include "broker_protocol.h"
#include "helper_thread_win32.h"

namespace {

struct Debtor {
    uint32_t threadId;
    uint32_t processId;  // 0 when not known
};

// Plain data, so that a thread's end has nothing to undo.
thread_local Debtor t_owing = {0, 0};

// Every message number a broker answers a request with.
const UINT REPLIES[] = {WM_BROKER_QUERY, WM_BROKER_REGISTER, WM_BROKER_UNREGISTER, WM_BROKER_SEND,
                        WM_BROKER_CAPABILITIES};

// Whether the broker that owes an answer can still post one: its thread runs
// and is still the one asked (its id has not gone to a thread of another
// process since).
bool StillRuns(HANDLE thread, uint32_t processId)
{
    if (!thread || HasEnded(thread)) {
        return false;
    }
    return processId == 0 || GetProcessIdOfThread(thread) == processId;
}

}  // namespace

void AwaitingReplyFrom(uint32_t brokerThreadId, uint32_t brokerProcessId)
{
    t_owing = Debtor{brokerThreadId, brokerProcessId};
}

void LatestReplyTaken()
{
    t_owing = Debtor{0, 0};
}

uint32_t BrokerOwingReply()
{
    return t_owing.threadId;
}

bool SettleLateReplies(DWORD timeoutMs, OwnedHandle* witnessKept)
{
    if (t_owing.threadId == 0) {
        return true;
    }
    const uint32_t brokerThreadId = t_owing.threadId;
    OwnedHandle broker(
        OpenThread(SYNCHRONIZE | THREAD_QUERY_LIMITED_INFORMATION, FALSE, brokerThreadId));
    if (StillRuns(broker.Get(), t_owing.processId)) {
        // The probe tag is answered at once, whatever clients the broker
        // holds; the witness's answer is the only one its queue can get.
        bool answered = false;
        OwnedHandle witness = RunOnHelperThread([&]() {
            EnsureMessageQueue();
            if (PostRequest(brokerThreadId, WM_BROKER_QUERY, static_cast<int32_t>(PROBE_TAG)) == 0) {
                MSG reply;
                answered = WaitForReply(WM_BROKER_QUERY, broker.Get(), timeoutMs, reply) ==
                           ReplyWait::Replied;
            }
        });
        // A broker that has ended posts nothing more.
        if (!answered && !HasEnded(broker.Get())) {
            if (witnessKept != nullptr) {
                *witnessKept = std::move(witness);
            }
            return false;
        }
    }
    for (UINT reply : REPLIES) {
        DropQueued(reply);
    }
    LatestReplyTaken();
    return true;
}
