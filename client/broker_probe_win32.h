// Asking a thread whether it is a broker: the Windows side that starting a
// broker and finding one share.
#pragma once

#include "broker_info.h"

#include <windows.h>

#include <cstdint>
#include <vector>

// Asks the thread threadId, whose handle is given (open for SYNCHRONIZE and
// THREAD_QUERY_LIMITED_INFORMATION at least), for its port number and baud
// rate, and whether it pushes, as ProbeBroker (broker_locator.h) describes.
// With waitForQueue, a thread that has no message queue yet, as a broker
// that is still opening its port has none, is asked again until it has one,
// ends, or timeoutMs passes. Throws ClientError: NoBroker or TimedOut.
//
// A broker asked earlier from this thread that still owes it an answer is
// made sure of first (late_replies_win32.h); while it cannot be, the thread
// is asked from a thread of its own, kept while it is owed an answer.
BrokerInfo ProbeThread(uint32_t threadId, HANDLE thread, uint32_t timeoutMs, bool waitForQueue);

// Every broker among the threads given, grouped by process: the threads of a
// process are asked in turn until one answers within timeoutMs. A broker is
// taken only from its own answer: from this thread while no broker asked
// before may still answer it, and from a thread of its own once one may.
std::vector<BrokerInfo> ProbeEach(const std::vector<std::vector<uint32_t> >& threadsOfEachProcess,
                                  uint32_t timeoutMs);
