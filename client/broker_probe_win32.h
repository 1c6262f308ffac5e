// Asking a thread whether it is a broker: the Windows side that starting a
// broker and finding one share.
#pragma once

#include "broker_info.h"

#include <windows.h>

#include <cstdint>

// Asks the thread threadId, whose handle is given (open for SYNCHRONIZE and
// THREAD_QUERY_LIMITED_INFORMATION at least), for its port number and baud
// rate, and whether it pushes, as ProbeBroker (broker_locator.h) describes.
// With waitForQueue, a thread that has no message queue yet, as a broker
// that is still opening its port has none, is asked again until it has one,
// ends, or timeoutMs passes. Throws ClientError: NoBroker or TimedOut.
BrokerInfo ProbeThread(uint32_t threadId, HANDLE thread, uint32_t timeoutMs, bool waitForQueue);
