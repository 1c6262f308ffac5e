// The broker's start-up, the choice of its message loop, and its exit path
// on Windows.
#pragma once

#include "broker_protocol.h"

// Runs the broker to its end; returns the process's exit code.
int RunBroker(int argc, const char* const* argv);
