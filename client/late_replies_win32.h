// Answers that come after their request gave up. A reply names neither its
// sender nor its request, only the request's message number, so one that
// comes late would pass for the answer to the next request of that number,
// whoever is asked next. So each thread keeps one fact of its own: which
// broker it has asked something and not yet had the answer from. Before it
// asks anything more, it makes sure that broker has answered all it was asked
// (SettleLateReplies), and only then posts: every reply it takes afterwards
// answers its current request.
#pragma once

#include "owned_handle_win32.h"

#include <windows.h>

#include <cstdint>

// Notes, once a request that expects a reply has been posted, that the broker
// (its thread, and its process if known, else 0) owes this thread an answer.
void AwaitingReplyFrom(uint32_t brokerThreadId, uint32_t brokerProcessId);

// Notes that the answer to the latest request has been taken: the broker
// answers in order, so it owes this thread nothing more.
void LatestReplyTaken();

// Makes sure that no broker owes this thread an answer it gave up waiting
// for. Such a broker is asked a probe query on behalf of a thread of its own
// (a witness), whose queue no other answer reaches. Once the witness has its
// answer, every reply the broker posted this thread before is queued, since
// it handles requests in order, and they are dropped. True when sure:
// nothing was owed, the witness was answered, or the broker has ended. False
// when the broker did not answer the witness within timeoutMs: the thread
// stays unsure, and must post nothing that expects a reply. Then, if
// witnessKept is given, it takes the witness's handle, which keeps the
// witness's id, to which the answer may still come, from any new thread while
// it is held. Throws ClientError(System) when no witness can be started.
bool SettleLateReplies(DWORD timeoutMs, OwnedHandle* witnessKept = nullptr);

// The thread id of the broker that may still answer this thread, for a
// message; 0 when none may.
uint32_t BrokerOwingReply();
