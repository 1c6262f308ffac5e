#include "late_replies_win32.h"

#include "broker_messaging_win32.h"
#include "broker_protocol.h"
#include "helper_thread_win32.h"
#include "kept_threads_win32.h"
#include "owned_handle_win32.h"

namespace {

thread_local OwedReplies t_owed;

// Every message number a broker answers a request with.
const UINT REPLIES[] = {WM_BROKER_QUERY, WM_BROKER_REGISTER, WM_BROKER_UNREGISTER, WM_BROKER_SEND,
                        WM_BROKER_CAPABILITIES};

// Waits for the reply that a send of a client of this thread is still owed,
// so that the fence after it does not drop it, and hands it to the send.
void SettleOwedSend()
{
    if (!t_owed.SendReplyOwed()) {
        return;
    }
    MSG reply;
    switch (WaitForReply(WM_BROKER_SEND, static_cast<HANDLE>(t_owed.SendBrokerEnd()),
                         t_owed.SendWaitLeftMs(GetTickCount()), reply)) {
    case ReplyWait::Replied:
        t_owed.HandToSend(SendReply{WireValue(reply.wParam), WireValue(reply.lParam)});
        break;
    case ReplyWait::TimedOut:
        t_owed.SendNotAnswered(SendFate::TimedOut);
        break;
    case ReplyWait::BrokerEnded:
        t_owed.SendNotAnswered(SendFate::BrokerGone);
        break;
    }
}

// Asks the broker the probe query from a thread of its own; true once it
// answered within timeoutMs. A witness left unanswered is kept while its
// answer may still come.
bool WitnessAnswered(uint32_t brokerThreadId, uint32_t brokerProcessId, HANDLE broker, DWORD timeoutMs)
{
    bool answered = false;
    const uint64_t mark = KeepingMark();
    RunOnHelperThread([&]() {
        EnsureMessageQueue();
        if (PostRequest(brokerThreadId, WM_BROKER_QUERY, static_cast<int32_t>(PROBE_TAG)) != 0) {
            return;
        }
        AwaitingReplyFrom(brokerThreadId, brokerProcessId);
        MSG reply;
        if (WaitForReply(WM_BROKER_QUERY, broker, timeoutMs, reply) == ReplyWait::Replied) {
            LatestReplyTaken();
            answered = true;
        }
    });
    if (answered) {
        BrokerAnsweredSince(brokerThreadId, mark);
    }
    return answered;
}

}  // namespace

OwedReplies& OwedToThisThread()
{
    return t_owed;
}

void AwaitingReplyFrom(uint32_t brokerThreadId, uint32_t brokerProcessId)
{
    t_owed.Asked(brokerThreadId, brokerProcessId);
}

void LatestReplyTaken()
{
    t_owed.Answered();
}

uint32_t BrokerOwingReply()
{
    return t_owed.Debtor();
}

bool SettleLateReplies(DWORD timeoutMs)
{
    SettleOwedSend();
    const uint32_t brokerThreadId = t_owed.Debtor();
    if (brokerThreadId == 0) {
        return true;
    }
    OwnedHandle broker(
        OpenThread(SYNCHRONIZE | THREAD_QUERY_LIMITED_INFORMATION, FALSE, brokerThreadId));
    // The probe tag is answered at once, whatever clients the broker holds;
    // the witness's answer is the only one its queue can get. A broker that
    // has ended posts nothing more.
    if (StillRuns(broker.Get(), t_owed.DebtorProcess()) &&
        !WitnessAnswered(brokerThreadId, t_owed.DebtorProcess(), broker.Get(), timeoutMs) &&
        !HasEnded(broker.Get())) {
        return false;
    }
    for (UINT reply : REPLIES) {
        DropQueued(reply);
    }
    LatestReplyTaken();
    return true;
}
