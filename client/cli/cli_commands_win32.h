// Carries out one broker_cli command that asks to run (not for help or the
// version); returns the exit status (ExitStatus). Failures are reported on
// standard error in plain words.
#pragma once

#include "cli_args.h"

int RunCliCommand(const CliCommand& command);
