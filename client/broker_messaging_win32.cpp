#include "broker_messaging_win32.h"

#include <algorithm>

namespace {

// A post that lands between our look at the queue and the wait would not wake
// the wait, which only counts posts it has not been told of; so no single wait
// is longer than this.
const DWORD LONGEST_BLIND_WAIT_MS = 10;

}  // namespace

void EnsureMessageQueue()
{
    MSG msg;
    PeekMessageA(&msg, NULL, WM_USER, WM_USER, PM_NOREMOVE);
}

void DropQueued(UINT message)
{
    MSG msg;
    while (PeekMessageA(&msg, NULL, message, message, PM_REMOVE)) {
    }
}

DWORD PostRequest(uint32_t brokerThreadId, UINT message, int32_t lParam)
{
    if (PostThreadMessageA(brokerThreadId, message, static_cast<WPARAM>(GetCurrentThreadId()),
                           static_cast<LPARAM>(lParam))) {
        return 0;
    }
    return GetLastError();
}

bool HasEnded(HANDLE thread)
{
    return WaitForSingleObject(thread, 0) != WAIT_TIMEOUT;
}

bool StillRuns(HANDLE thread, uint32_t processId)
{
    if (!thread || HasEnded(thread)) {
        return false;
    }
    return processId == 0 || GetProcessIdOfThread(thread) == processId;
}

bool WaitForPostOrEnd(HANDLE brokerThread, DWORD timeoutMs, bool wakeForQueued)
{
    const DWORD woke =
        MsgWaitForMultipleObjectsEx(1, &brokerThread, std::min(timeoutMs, LONGEST_BLIND_WAIT_MS),
                                    QS_POSTMESSAGE, wakeForQueued ? MWMO_INPUTAVAILABLE : 0);
    return woke == WAIT_OBJECT_0 || woke == WAIT_FAILED;
}

ReplyWait WaitForReply(UINT message, HANDLE brokerThread, DWORD timeoutMs, MSG& reply)
{
    const DWORD start = GetTickCount();
    // The wait also wakes for a post that is already queued, so a reply that
    // came before it is not slept through, and the common case costs one wait
    // and one look at the queue. Once it has woken for other messages (data
    // notifications this call leaves queued), it would wake at once for them
    // again and again, so later waits are blind to them and short instead.
    DWORD wakeFlags = MWMO_INPUTAVAILABLE;
    for (;;) {
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= timeoutMs) {
            if (PeekMessageA(&reply, NULL, message, message, PM_REMOVE)) {
                return ReplyWait::Replied;
            }
            return ReplyWait::TimedOut;
        }
        DWORD wait = timeoutMs - elapsed;
        if (wakeFlags == 0) {
            wait = std::min(wait, LONGEST_BLIND_WAIT_MS);
        }
        const DWORD woke =
            MsgWaitForMultipleObjectsEx(1, &brokerThread, wait, QS_POSTMESSAGE, wakeFlags);
        if (PeekMessageA(&reply, NULL, message, message, PM_REMOVE)) {
            // A reply already queued wins over the broker's end: it replies to
            // the last unregistration just before it ends.
            return ReplyWait::Replied;
        }
        if (woke == WAIT_OBJECT_0 || woke == WAIT_FAILED) {
            return ReplyWait::BrokerEnded;
        }
        if (woke == WAIT_OBJECT_0 + 1) {
            wakeFlags = 0;
        }
    }
}
