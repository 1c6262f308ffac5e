// broker_bridge from its options to its end: listen, find and attach to the
// broker, register, serve. Returns the exit status (ExitStatus); failures
// are told on standard error in plain words.
#pragma once

#include "bridge_args.h"

int RunBridge(const BridgeOptions& options);
