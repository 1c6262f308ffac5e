// What the command line of every client program of the project says alike,
// and the rows that read it, for each program to place in its own option
// table: which broker (--broker, --port, as broker_selection.h means them),
// how long to wait for its answers (--timeout) and how often to tick one that
// does not push (--tick). Portable.
#pragma once

#include "broker_selection.h"
#include "option_table.h"

#include <cstdint>
#include <string>

// A program's own command line (CliCommand, BridgeOptions) starts with this.
struct ClientProgramOptions {
    Asked asked = Asked::Run;
    BrokerWanted broker;
    uint32_t timeoutMs = 5000;
    uint32_t tickMs = 50;
};

// --broker THREAD-ID and --port N, read into wanted; the thread named wins.
Option BrokerThreadOption(BrokerWanted& wanted);
Option BrokerPortOption(BrokerWanted& wanted);

// --timeout MS, read into timeoutMs (the default above, unless given).
Option TimeoutOption(uint32_t& timeoutMs);

// --tick MS, read into tickMs; help says when the program ticks, since that
// differs between programs, and the row adds the default above.
Option TickOption(uint32_t& tickMs, const std::string& help);

// " (5000)": how an option's help ends that has a default.
std::string DefaultNote(uint64_t value);
