// Finding a running broker: asking a thread whether it is one, looking
// through the running processes for every one, and picking the one a caller
// means. Portable declarations, made on Windows by broker_locator_win32.cpp.
// A search on a thread whose client has a send pending first waits for that
// send's reply, and keeps it for the send (BrokerClient::BeginSend).
#pragma once

#include "broker_info.h"
#include "broker_selection.h"
#include "client_error.h"  // what they throw

#include <cstdint>
#include <string>
#include <vector>

// The name of the broker's program, as a process list shows it.
extern const char* const BROKER_EXE_NAME;

// Asks the thread whether it is a broker, with a query no client can hold,
// and what it does beyond the basic protocol, with the capability request
// posted just before the query: a broker without push mode logs that request
// as a message it does not know ("Message=1130, ...") and leaves it
// unanswered. Throws ClientError: NoBroker when the thread does not exist,
// has no message queue or ends, TimedOut when it does not answer within
// timeoutMs.
BrokerInfo ProbeBroker(uint32_t threadId, uint32_t timeoutMs);

// Every broker among the running processes (named BROKER_EXE_NAME) that
// answers a query, each within timeoutMs; an empty list when there is none.
// Each is known by its own answer, never by one that another broker posted
// late. Throws ClientError: System when the process list cannot be taken or
// no thread can be started to ask from, TimedOut when brokers that have not
// answered keep as many of the library's threads as it keeps
// (broker_client.h).
std::vector<BrokerInfo> FindBrokers(uint32_t timeoutMs);

// The brokers wanted may mean: the one on the thread it names, if that is a
// broker (ProbeBroker, which throws if not), else every broker running
// (FindBrokers).
std::vector<BrokerInfo> GatherBrokers(const BrokerWanted& wanted, uint32_t timeoutMs);

// The one broker wanted names, chosen by ChooseBroker among those
// GatherBrokers finds. Throws ClientError with ChooseBroker's reason
// (howToChoose as it takes it): NoBroker when it names none, SeveralBrokers
// when it names more than one; else as GatherBrokers does.
BrokerInfo LocateBroker(const BrokerWanted& wanted, uint32_t timeoutMs, const std::string& howToChoose);
