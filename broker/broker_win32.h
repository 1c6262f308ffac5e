// The broker's start-up, message loop and exit path on Windows.
#pragma once

// Exit codes of a start-up that fails.
const int EXIT_PORT_NOT_OPENED = -1111;
const int EXIT_SHARED_AREA_NOT_CREATED = -1;
const int EXIT_SHARED_AREA_NOT_MAPPED = -2;

// Runs the broker to its end; returns the process's exit code.
int RunBroker(int argc, const char* const* argv);
