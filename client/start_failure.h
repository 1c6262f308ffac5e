// Why a broker that was being started ended at once, in words for a person:
// what its exit code means, the port, and the reason the broker itself gave
// in its output (start_output_win32.h keeps it). Portable.
#pragma once

#include "broker_start.h"
#include "client_error.h"

#include <cstdint>
#include <string>

// The reason a broker's output gives for its end at start-up: the words
// after "Port NAME not opened: ", else the system's words of the line
// "Handle Exception, Message:..." (without their full stop and line end),
// else what follows "Unknown option: " or "Bad option: "; empty when the
// output gives none.
std::string BrokerEndReason(const std::string& output);

// The failure to throw for a broker started on portName that ended with
// exitCode, having written output: LineServed for a port number another
// broker serves, NoBroker for every other end. "the broker could not open
// its port COM9: File not found (exit code -1111)".
ClientError StartFailure(int32_t exitCode, const std::string& portName, const std::string& output);
