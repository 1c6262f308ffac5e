// The program's one list of threads kept while a broker may still answer
// them (kept_threads.h), behind a lock: any thread of the program may search
// for brokers or fence one.
#pragma once

#include "owned_handle_win32.h"

#include <cstdint>

// A place set aside for a thread about to ask a broker something on the
// library's behalf, given back when this goes unless Keep used it.
class KeepingPlace {
public:
    // Lets go first of the threads whose brokers have ended. Throws
    // ClientError(TimedOut) when every place is still taken.
    KeepingPlace();
    ~KeepingPlace();
    KeepingPlace(const KeepingPlace&) = delete;
    KeepingPlace& operator=(const KeepingPlace&) = delete;

    // Keeps the ended thread, its id taken from every new thread, while the
    // broker (its thread, and its process if known, else 0) may still answer
    // it; lets it go at once when the broker has ended.
    void Keep(OwnedHandle thread, uint32_t brokerThreadId, uint32_t brokerProcessId);

private:
    bool m_set = true;
};

// To be read just before a request is posted; once the broker has answered
// it, BrokerAnsweredSince lets go of the threads kept for it up to then.
uint64_t KeepingMark();
void BrokerAnsweredSince(uint32_t brokerThreadId, uint64_t mark);
