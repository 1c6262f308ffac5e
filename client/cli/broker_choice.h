// Which running broker a command means: the thread named with --broker, else
// the one on the port number named with --port, else the only one running
// (broker_selection.h decides; this puts it in the command's terms).
#pragma once

#include "broker_selection.h"
#include "cli_args.h"

#include <vector>

// The broker the command names, in the library's terms.
BrokerWanted WantedBy(const CliCommand& command);

BrokerChoice ChooseBroker(const CliCommand& command, const std::vector<BrokerInfo>& candidates);
