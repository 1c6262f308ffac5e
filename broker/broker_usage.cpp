#include "broker_usage.h"

#include "broker_protocol.h"

#include <cstdio>
#include <string>

namespace {

// "  -1111  the port would not open\n": the code in a column of its own.
std::string ExitCodeLine(const std::string& codes, const char* meaning)
{
    char line[128];
    std::snprintf(line, sizeof line, "  %-7s %s\n", codes.c_str(), meaning);
    return line;
}

std::string Code(int code)
{
    return std::to_string(code);
}

}  // namespace

std::string BrokerUsage()
{
    return std::string("usage: port_broker [OPTIONS] [PORT [BAUD]]\n"
                       "\n"
                       "Shares the serial port PORT (") +
           DEFAULT_PORT_NAME + " unless given; \\\\.\\COM12 above COM9)\nat BAUD baud (" +
           std::to_string(DEFAULT_BAUD_RATE) +
           " unless given) among the programs of this machine, and\n"
           "logs what it does to standard output. A word that begins with -- is an\n"
           "option wherever it stands.\n"
           "\n"
           "options:\n"
           "  --push          read the port as bytes arrive; take a lost line back\n"
           "  --status        publish the line, the counts and the clients\n"
           "  --stay          go on serving when the last client unregisters, until told\n"
           "                  to quit\n"
           "  --quiet-reads   leave the Read: line of each burst out of the log\n"
           "  --line=8N1      data bits 5-8, parity N O E M S, stop bits 1 1.5 2\n"
           "  --data-bits=5|6|7|8, --parity=none|odd|even|mark|space, --stop-bits=1|1.5|2\n"
           "  --flow=none|rtscts|ctsdtr|dsrrts|dsrdtr|xonxoff\n"
           "  --dtr=on|off, --rts=on|off\n"
           "                  the line (8N1, no flow control, DTR and RTS as the driver\n"
           "                  has them unless given); any of them implies --status\n"
           "  --help          this text\n"
           "  --version       the version\n"
           "\n"
           "exit codes:\n" +
           ExitCodeLine("0", "told to quit, or its last client unregistered (without --stay)") +
           ExitCodeLine(Code(EXIT_PORT_NOT_OPENED), "the port would not open") +
           ExitCodeLine(Code(EXIT_SHARED_AREA_NOT_CREATED) + ", " + Code(EXIT_SHARED_AREA_NOT_MAPPED),
                        "the shared block or the status block could not be made or mapped") +
           ExitCodeLine(Code(EXIT_UNKNOWN_OPTION), "an option it does not know, or a bad line setting") +
           ExitCodeLine(Code(EXIT_LINE_SETTINGS_REFUSED), "the port would not take the line settings") +
           ExitCodeLine(Code(EXIT_ANOTHER_BROKER), "another broker serves this port number");
}

std::string BrokerVersionLine()
{
    return std::string("port_broker ") + PORT_BROKER_VERSION + "\n";
}

bool AnswerHelpOrVersion(const CommandLine& line, std::FILE* out)
{
    if (!line.helpAsked && !line.versionAsked) {
        return false;
    }
    std::fputs(line.helpAsked ? BrokerUsage().c_str() : BrokerVersionLine().c_str(), out);
    return true;
}
