// What the broker says of itself when asked (--help, --version): its usage,
// with the defaults and exit codes taken from where they are defined, and its
// version line. Portable.
#pragma once

#include "command_line.h"

#include <cstdio>
#include <string>

// The usage, each line ending in "\n".
std::string BrokerUsage();

// "port_broker 0.3.0\n": the build's version.
std::string BrokerVersionLine();

// Writes the usage, or else the version, to out when the command line asks
// for either, whatever else it holds; true when it did, and the broker then
// ends with 0 without looking further.
bool AnswerHelpOrVersion(const CommandLine& line, std::FILE* out);
