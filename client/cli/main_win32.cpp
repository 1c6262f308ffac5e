// broker_cli: a command-line client of the port broker.
#include "cli_args.h"
#include "cli_commands_win32.h"
#include "cli_usage.h"
#include "program_main.h"

int main(int argc, char** argv)
{
    return RunClientProgram(argc, argv, CliProgram(), ParseCommandLine, RunCliCommand);
}
