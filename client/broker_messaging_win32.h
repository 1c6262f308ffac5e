// The thread-message side of the protocol that the library's Windows files
// share: this thread's queue, posting requests, and waiting for their replies.
#pragma once

#include <windows.h>

#include <cstdint>

// Gives the calling thread a message queue if it has none yet.
void EnsureMessageQueue();

// Takes every queued message with that number off the queue.
void DropQueued(UINT message);

// Posts a request to the broker thread with this thread's id as wParam; 0 when
// posted, else the error code. lParam goes out as the signed 32-bit value that
// the protocol carries, widened as signed.
DWORD PostRequest(uint32_t brokerThreadId, UINT message, int32_t lParam);

enum class ReplyWait { Replied, TimedOut, BrokerEnded };

// Waits for a message with that number, or for brokerThread to end, or for
// timeoutMs to pass. A reply already queued wins over the broker's end, since
// the broker replies to the last unregistration before it ends.
ReplyWait WaitForReply(UINT message, HANDLE brokerThread, DWORD timeoutMs, MSG& reply);

// Sleeps until a message is posted to this thread, brokerThread ends, or
// timeoutMs passes, whichever is first; true when it woke for the broker's
// end (or brokerThread cannot be waited on). With wakeForQueued it also
// wakes at once for a message that was queued before it, looked at or not.
bool WaitForPostOrEnd(HANDLE brokerThread, DWORD timeoutMs, bool wakeForQueued = false);

// The 32-bit values of a message's parameters, however wide WPARAM and LPARAM are.
inline int32_t WireValue(WPARAM value)
{
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}
inline int32_t WireValue(LPARAM value)
{
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

// True once the thread has ended; a handle that cannot be waited on counts as ended.
bool HasEnded(HANDLE thread);

// Whether a broker that owes an answer can still post one: its thread (the
// handle, open for SYNCHRONIZE and THREAD_QUERY_LIMITED_INFORMATION, or NULL)
// runs and is still the one asked: its id has not gone to a thread of another
// process since (processId 0: not known, so not compared).
bool StillRuns(HANDLE thread, uint32_t processId);
