// Which running broker a command means: the thread named with --broker, else
// the one on the port number named with --port, else the only one running.
// The Windows side gathers the candidates (the thread named, probed, or every
// broker in the process list); this decides, without Windows, so every case
// is tested natively.
#pragma once

#include "broker_info.h"
#include "cli_args.h"

#include <string>
#include <vector>

struct BrokerChoice {
    // The candidates the command names, in the order given: with --broker the
    // one on that thread, whatever --port says; else with --port those on that
    // port number; else all. list shows them all.
    std::vector<BrokerInfo> named;
    // Why the command does not name exactly one ("no broker found on port 5",
    // "2 brokers found; choose one with --port or --broker"); empty when it does.
    std::string whyNot;
};

BrokerChoice ChooseBroker(const CliCommand& command, const std::vector<BrokerInfo>& candidates);
