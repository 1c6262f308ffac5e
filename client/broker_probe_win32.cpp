#include "broker_probe_win32.h"

#include "broker_messaging_win32.h"
#include "broker_protocol.h"
#include "client_error.h"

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

}  // namespace

BrokerInfo ProbeThread(uint32_t threadId, HANDLE thread, uint32_t timeoutMs, bool waitForQueue)
{
    EnsureMessageQueue();
    // Answers that an earlier probe gave up on, or never waited for, must not
    // be taken for this broker's.
    DropQueued(WM_BROKER_CAPABILITIES);
    DropQueued(WM_BROKER_QUERY);
    const DWORD start = GetTickCount();
    // The capability request goes first: replies come in the order of
    // requests, so once the query is answered, the capability answer is
    // queued already or will never come, and looking for it costs no wait.
    PostProbe(threadId, thread, WM_BROKER_CAPABILITIES, 0, start, timeoutMs, waitForQueue);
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
    info.processId = GetProcessIdOfThread(thread);
    info.threadId = threadId;
    info.portNumber = WireValue(reply.wParam);
    info.baudRate = WireValue(reply.lParam);
    MSG capabilities;
    if (PeekMessageA(&capabilities, NULL, WM_BROKER_CAPABILITIES, WM_BROKER_CAPABILITIES, PM_REMOVE)) {
        const uint32_t bits = static_cast<uint32_t>(WireValue(capabilities.wParam));
        info.push = (bits & CAPABILITY_PUSH) != 0;
        info.status = (bits & CAPABILITY_STATUS) != 0;
    }
    return info;
}

