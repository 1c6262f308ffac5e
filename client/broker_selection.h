// Which running broker a caller means: the one on a thread named outright,
// else those on a port number, else every one running. Portable, so that the
// choice is decided and tested without Windows; the callers gather the
// candidates (a probe of the thread named, or every broker in the process list).
#pragma once

#include "broker_info.h"

#include <cstdint>
#include <string>
#include <vector>

struct BrokerWanted {
    bool haveThread = false;
    uint32_t threadId = 0;
    bool havePort = false;
    int32_t portNumber = 0;
};

struct BrokerChoice {
    // The candidates meant, in the order given: the one on the thread named,
    // whatever the port says; else those on the port number; else all.
    std::vector<BrokerInfo> named;
    // Why not exactly one is meant ("no broker found on port 5", "2 brokers
    // found" and then howToChoose); empty when one is.
    std::string whyNot;
};

// How a program with the options --port and --broker (broker_cli,
// broker_bridge) tells its user to name one: "; choose one with --port or
// --broker".
extern const char* const CHOOSE_WITH_OPTIONS;

// howToChoose follows "N brokers found" and says, in the caller's own terms,
// how to name one (CHOOSE_WITH_OPTIONS).
BrokerChoice ChooseBroker(const BrokerWanted& wanted, const std::vector<BrokerInfo>& candidates,
                          const std::string& howToChoose);
