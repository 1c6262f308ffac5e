// broker_cli's options, as rows of its option table. Portable.
#pragma once

#include "cli_args.h"
#include "option_table.h"

// The options before the command, each read into command; the parser and
// the usage both go by this table.
OptionTable CliOptions(CliCommand& command);
