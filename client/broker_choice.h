// Which running broker a program means: the thread named with --broker, else
// the one on the port number named with --port, else the only one running.
// The Windows side gathers the candidates (the thread named, probed, or every
// broker in the process list: GatherBrokers in broker_client.h); this
// decides, without Windows, so every case is tested natively.
#pragma once

#include "broker_info.h"

#include <cstdint>
#include <string>
#include <vector>

// How a program names the broker it wants: a thread id, else the one on a
// port number, else the only one.
struct BrokerSelector {
    bool haveBrokerThread = false;
    uint32_t brokerThread = 0;
    bool havePortNumber = false;
    int32_t portNumber = 0;
};

// --broker THREAD-ID: a whole number, never 0 (no thread has that id).
// False, leaving selector as it was, for anything else.
bool SelectBrokerThread(const std::string& text, BrokerSelector& selector);

// --port N: a port number, 0 to 65535. False, leaving selector as it was,
// for anything else.
bool SelectPortNumber(const std::string& text, BrokerSelector& selector);

struct BrokerChoice {
    // The candidates the selector names, in the order given: with a thread
    // the one on that thread, whatever the port number says; else with a
    // port number those on it; else all.
    std::vector<BrokerInfo> named;
    // Why the selector does not name exactly one ("no broker found on port 5",
    // "2 brokers found; choose one with --port or --broker"); empty when it does.
    std::string whyNot;
};

BrokerChoice ChooseBroker(const BrokerSelector& selector, const std::vector<BrokerInfo>& candidates);
