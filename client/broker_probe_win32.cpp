#include "broker_probe_win32.h"

#include "broker_messaging_win32.h"
#include "broker_protocol.h"
#include "client_error.h"
#include "helper_thread_win32.h"
#include "kept_threads_win32.h"
#include "late_replies_win32.h"
#include "owned_handle_win32.h"

#include <string>

namespace {

std::string ThreadText(uint32_t threadId)
{
    return "thread " + std::to_string(threadId);
}

// The broker makes its message queue only after opening its port and block;
// until then a post to its thread fails with this code.
const DWORD ERROR_NO_QUEUE_YET = ERROR_INVALID_THREAD_ID;

// Posts a request to a thread that may not have its message queue yet: with
// waitForQueue, one that has none is asked again until it has one, ends, or
// time runs out.
void PostProbe(uint32_t threadId, HANDLE thread, UINT message, int32_t argument, DWORD start,
               uint32_t timeoutMs, bool waitForQueue)
{
    DWORD error;
    while ((error = PostRequest(threadId, message, argument)) != 0) {
        if (HasEnded(thread)) {
            throw ClientError(ClientErrorKind::NoBroker, ThreadText(threadId) + " has ended");
        }
        if (!waitForQueue || error != ERROR_NO_QUEUE_YET) {
            throw ClientError(ClientErrorKind::NoBroker,
                              ThreadText(threadId) + " takes no messages, so it is not a broker");
        }
        if (GetTickCount() - start >= timeoutMs) {
            throw ClientError(ClientErrorKind::TimedOut,
                              ThreadText(threadId) + " did not get ready for messages in time");
        }
        Sleep(10);
    }
}

// The probe itself, from a thread that no broker owes an answer.
BrokerInfo ProbeSettled(uint32_t threadId, HANDLE thread, uint32_t timeoutMs, bool waitForQueue)
{
    EnsureMessageQueue();
    // No answer is owed to this thread, so one queued now came from elsewhere
    // and answers nothing of this probe.
    DropQueued(WM_BROKER_CAPABILITIES);
    DropQueued(WM_BROKER_QUERY);
    const uint32_t processId = GetProcessIdOfThread(thread);
    const uint64_t mark = KeepingMark();
    const DWORD start = GetTickCount();
    // The capability request goes first: replies come in the order of
    // requests, so once the query is answered, the capability answer is
    // queued already or will never come, and looking for it costs no wait.
    PostProbe(threadId, thread, WM_BROKER_CAPABILITIES, 0, start, timeoutMs, waitForQueue);
    // Owed from here, the capability answer too, until the query's is taken.
    AwaitingReplyFrom(threadId, processId);
    PostProbe(threadId, thread, WM_BROKER_QUERY, static_cast<int32_t>(PROBE_TAG), start, timeoutMs,
              false);
    const DWORD elapsed = GetTickCount() - start;
    MSG reply;
    switch (WaitForReply(WM_BROKER_QUERY, thread, timeoutMs > elapsed ? timeoutMs - elapsed : 0,
                         reply)) {
    case ReplyWait::Replied:
        break;
    case ReplyWait::BrokerEnded:
        throw ClientError(ClientErrorKind::NoBroker,
                          ThreadText(threadId) + " ended without answering");
    case ReplyWait::TimedOut:
        throw ClientError(ClientErrorKind::TimedOut,
                          ThreadText(threadId) + " did not answer a query in time");
    }
    BrokerInfo info;
    info.processId = processId;
    info.threadId = threadId;
    info.portNumber = WireValue(reply.wParam);
    info.baudRate = WireValue(reply.lParam);
    MSG capabilities;
    if (PeekMessageA(&capabilities, NULL, WM_BROKER_CAPABILITIES, WM_BROKER_CAPABILITIES, PM_REMOVE)) {
        const uint32_t bits = static_cast<uint32_t>(WireValue(capabilities.wParam));
        info.push = (bits & CAPABILITY_PUSH) != 0;
        info.status = (bits & CAPABILITY_STATUS) != 0;
    }
    LatestReplyTaken();
    // Whatever it owed threads kept for it before this probe, it has posted.
    BrokerAnsweredSince(threadId, mark);
    return info;
}

using Candidates = std::vector<std::vector<uint32_t> >;

// Adds the thread to found if it answers as a broker; false if it does not.
bool Answered(uint32_t threadId, uint32_t timeoutMs, std::vector<BrokerInfo>& found)
{
    OwnedHandle thread(OpenThread(SYNCHRONIZE | THREAD_QUERY_LIMITED_INFORMATION, FALSE, threadId));
    if (!thread) {
        return false;
    }
    try {
        found.push_back(ProbeSettled(threadId, thread.Get(), timeoutMs, false));
        return true;
    } catch (const ClientError&) {
        return false;
    }
}

// ProbeEach from the thread at [process][thread] on.
void ProbeFrom(const Candidates& candidates, size_t process, size_t thread, uint32_t timeoutMs,
               std::vector<BrokerInfo>& found)
{
    for (; process < candidates.size(); ++process, thread = 0) {
        for (; thread < candidates[process].size(); ++thread) {
            if (!SettleLateReplies(timeoutMs)) {
                // A thread asked before may still answer this one, and its
                // answer would pass for the next thread's: the rest are asked
                // from a thread whose queue no one has answered.
                RunOnHelperThread([&]() { ProbeFrom(candidates, process, thread, timeoutMs, found); });
                return;
            }
            if (Answered(candidates[process][thread], timeoutMs, found)) {
                break;
            }
        }
    }
}

}  // namespace

BrokerInfo ProbeThread(uint32_t threadId, HANDLE thread, uint32_t timeoutMs, bool waitForQueue)
{
    if (SettleLateReplies(timeoutMs)) {
        return ProbeSettled(threadId, thread, timeoutMs, waitForQueue);
    }
    BrokerInfo info;
    RunOnHelperThread([&]() { info = ProbeSettled(threadId, thread, timeoutMs, waitForQueue); });
    return info;
}

std::vector<BrokerInfo> ProbeEach(const Candidates& threadsOfEachProcess, uint32_t timeoutMs)
{
    std::vector<BrokerInfo> found;
    ProbeFrom(threadsOfEachProcess, 0, 0, timeoutMs, found);
    return found;
}
