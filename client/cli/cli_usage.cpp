#include "cli_usage.h"

#include "cli_options.h"

namespace {

const char* const COMMANDS_USAGE =
    "usage: broker_cli [OPTIONS] COMMAND [ARGUMENTS]\n"
    "\n"
    "commands:\n"
    "  list                         the brokers running: thread, process, port number, WritePos,\n"
    "                               whether each pushes or waits for ticks, and its line where\n"
    "                               it publishes it\n"
    "  query TAG                    whether a running client holds TAG (0 to 255)\n"
    "  register TAG [SECONDS]       hold TAG until Enter, end of input, Ctrl-C or SECONDS\n"
    "  send TAG text TEXT...        register TAG, send the words (joined by spaces; escapes\n"
    "                               \\r \\n \\t \\0 \\\\ \\xHH), unregister\n"
    "  send TAG hex HEX...          the same with bytes in hex: 48 65 6C or 48656C\n"
    "  send TAG file PATH           the same with the bytes of a file\n"
    "  monitor TAG [text|hex] [SECONDS]\n"
    "                               register TAG and print every burst the port receives\n"
    "  terminal TAG                 typed lines go to the port, received bytes to the screen\n"
    "  start [START-OPTIONS] [LINE...] PORT [BAUD]\n"
    "                               start a broker on PORT (115200 baud unless given) that\n"
    "                               reads bytes as they arrive, publishes its line and status,\n"
    "                               and serves on after its last client until told to quit.\n"
    "                               START-OPTIONS: --no-push, one that reads only when\n"
    "                               ticked; --no-status, one that publishes nothing; --no-stay,\n"
    "                               one that ends with its last client (as brokers started\n"
    "                               without options do); --quiet-reads, no log line for each\n"
    "                               burst. LINE sets the line (8N1, no flow control and\n"
    "                               DTR and RTS as the driver has them unless given):\n"
    "                               --line=7E1 (data bits 5-8, parity N O E M S, stop bits\n"
    "                               1 1.5 2), or --data-bits=, --parity=none|odd|even|mark|space,\n"
    "                               --stop-bits=1|1.5|2, --flow=none|rtscts|ctsdtr|dsrrts|\n"
    "                               dsrdtr|xonxoff, --dtr=on|off, --rts=on|off\n"
    "  status [--json]              the broker's line, what it has counted (bytes, bursts,\n"
    "                               requests by kind) and every client, in one table; with\n"
    "                               --json as one JSON object, for scripts. A broker started\n"
    "                               with --no-status publishes none; of it, status tells what\n"
    "                               list does\n"
    "  top                          the same, redrawn every second with the rates, until\n"
    "                               Ctrl-C\n"
    "  quit                         tell the broker to end\n"
    "  help                         this text\n"
    "\n"
    "options:\n";

const char* const UNREGISTER_NOTE =
    "\n"
    "send, register, monitor and terminal unregister when they finish; a broker\n"
    "started with --no-stay (or without start) ends when its last client does.\n";

}  // namespace

const ProgramText& CliProgram()
{
    // The rows only lend their spellings and help here: what they read goes
    // into a command nobody uses.
    static CliCommand unused;
    static const ProgramText program = ProgramTextOf(
        {"broker_cli", COMMANDS_USAGE, UNREGISTER_NOTE,
         {EXIT_DONE, EXIT_BAD_COMMAND_LINE, EXIT_NO_BROKER, EXIT_TAG_TAKEN, EXIT_TIMED_OUT, EXIT_OVERRUN,
          EXIT_SEND_BUFFER_BUSY, EXIT_OTHER_FAILURE, EXIT_SEVERAL_BROKERS, EXIT_LINE_SERVED},
         nullptr},
        CliOptions(unused));
    return program;
}
