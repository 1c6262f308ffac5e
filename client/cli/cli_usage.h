// What broker_cli tells of itself on --help, --version and a command line it
// refuses. Portable.
#pragma once

#include "program_usage.h"

// Its name, and its usage: commands, options (from the table the parser
// reads) and exit statuses, each line ending in "\n".
const ProgramText& CliProgram();
