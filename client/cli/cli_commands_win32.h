// Carries out one broker_cli command; returns the exit status (ExitStatus).
// Failures are reported on standard error in plain words.
#pragma once

#include "cli_args.h"

int RunCliCommand(const CliCommand& command);
