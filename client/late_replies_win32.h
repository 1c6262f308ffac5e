// Answers that come after their request gave up. A reply names neither its
// sender nor its request, only the request's message number, so one that
// comes late would pass for the answer to the next request of that number,
// whoever is asked next. So each thread keeps a record of its own
// (owed_replies.h): which broker it has asked something and not yet had the
// answer from, and which send that answer is for. Before it asks anything
// more, it makes sure that broker has answered all it was asked
// (SettleLateReplies), and only then posts: every reply it takes afterwards
// answers its current request.
#pragma once

#include "owed_replies.h"

#include <windows.h>

#include <cstdint>

// This thread's record.
OwedReplies& OwedToThisThread();

// Notes, once a request that expects a reply has been posted, that the broker
// (its thread, and its process if known, else 0) owes this thread an answer.
void AwaitingReplyFrom(uint32_t brokerThreadId, uint32_t brokerProcessId);

// Notes that the answer to the latest request has been taken: the broker
// answers in order, so it owes this thread nothing more.
void LatestReplyTaken();

// Makes sure that no broker owes this thread an answer it gave up waiting
// for. A send's reply still owed is waited for first, up to the send's own
// time-out, and handed to the send (OwedReplies::HandToSend), never dropped.
// Then a broker that still owes an answer is asked a probe query on behalf of
// a thread of its own (a witness), whose queue no other answer reaches. Once
// the witness has its answer, every reply the broker posted this thread
// before is queued, since it handles requests in order, and they are dropped.
// True when sure: nothing was owed, the witness was answered, or the broker
// has ended. False when the broker did not answer the witness within
// timeoutMs: the thread stays unsure, and must post nothing that expects a
// reply; the witness, which may still get its answer, is kept (kept_threads.h).
// Throws ClientError: System when no witness can be started, TimedOut when
// every place for a kept thread is taken.
bool SettleLateReplies(DWORD timeoutMs);

// The thread id of the broker that may still answer this thread, for a
// message; 0 when none may.
uint32_t BrokerOwingReply();
