// The command lines of broker_cli and broker_bridge, both read and explained
// by the kit: what each refuses and why, and what each usage tells.
#include "bridge_args.h"
#include "cli_args.h"
#include "cli_usage.h"
#include "command_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

bool CliParses(const std::vector<std::string>& args, std::string& error)
{
    CliCommand command;
    return ParseCommandLine(args, command, error);
}

bool BridgeParses(const std::vector<std::string>& args, std::string& error)
{
    BridgeOptions options;
    return ParseBridgeArgs(args, options, error);
}

TEST(ClientProgramCommandLines, SayWhatIsWrongWithAnOptionOrAnArgument)
{
    struct Case {
        bool (*parses)(const std::vector<std::string>& args, std::string& error);
        const char* line;
        const char* error;
    };
    const Case cases[] = {
        {CliParses, "--verbose list", "unknown option: --verbose"},
        {CliParses, "-x list", "unknown option: -x"},
        {CliParses, "--timeout", "--timeout needs a value"},
        {CliParses, "--port 70000 list", "bad value for --port: 70000"},
        {CliParses, "--eol crcr terminal 1", "bad value for --eol: crcr"},
        {CliParses, "start --frob COM3", "unknown option of start: --frob"},
        {CliParses, "start COM3 0", "not a baud rate: 0 (a rate is a whole number above 0)"},
        {CliParses, "start COM3 -300", "not a baud rate: -300"},
        {BridgeParses, "--bogus", "unknown option: --bogus"},
        {BridgeParses, "COM3", "unexpected argument: COM3"},
        {BridgeParses, "--tag", "--tag needs a value"},
        {BridgeParses, "--tag 256", "bad value for --tag: 256"},
        {BridgeParses, "--max-clients 0", "bad value for --max-clients: 0"},
        {BridgeParses, "--max-clients 65", "bad value for --max-clients: 65"},
        {BridgeParses, "--backlog 0", "bad value for --backlog: 0"},
        {BridgeParses, "--backlog 4294967296", "bad value for --backlog: 4294967296"},
        {BridgeParses, "--hold -1", "bad value for --hold: -1"},
        {BridgeParses, "--timeout 0", "bad value for --timeout: 0"},
        {BridgeParses, "--tick 0", "bad value for --tick: 0"},
        {BridgeParses, "--broker 0", "bad value for --broker: 0"},
        {BridgeParses, "--port 65536", "bad value for --port: 65536"},
        {BridgeParses, "--listen 2217", "bad value for --listen: 2217"},
        {BridgeParses, "--listen :2217", "bad value for --listen: :2217"},
        {BridgeParses, "--listen host:", "bad value for --listen: host:"},
        {BridgeParses, "--listen host:65536", "bad value for --listen: host:65536"},
        {BridgeParses, "--listen host:-1", "bad value for --listen: host:-1"},
        {BridgeParses, "--listen ::1:2217", "bad value for --listen: ::1:2217"},
        {BridgeParses, "--listen []:2217", "bad value for --listen: []:2217"},
        {BridgeParses, "--allow", "--allow needs a value"},
        {BridgeParses, "--allow localhost", "bad value for --allow: localhost"},
        {BridgeParses, "--allow 127.0.0.3 --allow 192.168.1.5/24", "bad value for --allow: 192.168.1.5/24"},
        {BridgeParses, "--allow ::/129", "bad value for --allow: ::/129"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(c.parses(Words(c.line), error)) << c.line;
        EXPECT_EQ(c.error, error) << c.line;
    }
}

TEST(ClientProgramUsages, ListEveryOptionInOneColumnAndEveryExitStatus)
{
    enum class Where { Start, Anywhere };
    struct Case {
        const ProgramText& program;
        Where where;
        std::string text;
    };
    const ProgramText& cli = CliProgram();
    const ProgramText& bridge = BridgeProgram();
    const Case cases[] = {
        {cli, Where::Start, "usage: broker_cli [OPTIONS] COMMAND [ARGUMENTS]\n"},
        {cli, Where::Anywhere,
         "\n  --broker THREAD-ID   the broker's main thread (otherwise a running port_broker.exe\n"
         "                       is looked for)\n"},
        {cli, Where::Anywhere, "\n  --port N             of several brokers, the one on port number N\n"},
        {cli, Where::Anywhere, "\n  --timeout MS         longest wait for an answer from the broker (5000)\n"},
        {cli, Where::Anywhere,
         "\n  --tick MS            while receiving, how often to ask a broker that does not push to\n"
         "                       read its port (50)\n"},
        {cli, Where::Anywhere, "\n  --eol crlf|lf|cr|none  terminal: what ends each typed line (crlf)\n"},
        {cli, Where::Anywhere, "\n  --log FILE           start: the broker's log goes to FILE (without it the broker keeps none)\n"},
        {cli, Where::Anywhere, "\n  --exe PATH           start: the broker program (port_broker.exe beside this one)\n"},
        {cli, Where::Anywhere, "\n  -h, --help           print this text\n"},
        {cli, Where::Anywhere, "\n  --version            print the version of broker_cli\n"},
        {cli, Where::Anywhere, "\n7 other failure, 9 several"},
        {cli, Where::Anywhere, "\n  start [START-OPTIONS] [LINE...] PORT [BAUD]\n"},
        {cli, Where::Anywhere, "START-OPTIONS: --no-push, "},
        {cli, Where::Anywhere, " --no-status, "},
        {cli, Where::Anywhere, " --no-stay,\n"},
        {cli, Where::Anywhere, " --quiet-reads, "},
        {cli, Where::Anywhere, "\n  status [--json]              the broker's line, what it has counted"},
        {cli, Where::Anywhere, "\n  top                          the same, redrawn every second"},
        {cli, Where::Anywhere,
         "\n\nexit status: 0 done, 1 bad command line, 2 no broker or it ended, 3 tag taken,\n"
         "4 time-out, 5 overrun (received bytes lost), 6 send buffer held too long,\n"
         "7 other failure, 9 several brokers where one was meant,\n10 the port has a broker already\n"},
        {bridge, Where::Start, "usage: broker_bridge [OPTIONS]\n"},
        {bridge, Where::Anywhere, "--broker THREAD-ID"},
        {bridge, Where::Anywhere, "--port N"},
        {bridge, Where::Anywhere, "--listen HOST:PORT"},
        {bridge, Where::Anywhere, "\n  --allow ADDRESS[/BITS]  serve only clients from ADDRESS or its network of BITS\n"
                                   "                       prefix bits"},
        {bridge, Where::Anywhere, "--raw"},
        {bridge, Where::Anywhere, "--tag TAG"},
        {bridge, Where::Anywhere, "--max-clients N"},
        {bridge, Where::Anywhere, "--backlog BYTES"},
        // Each default as the options start with it.
        {bridge, Where::Anywhere,
         "\n  --hold MS            how long a client's bytes that the port does not take are sent\n"
         "                       again, the client not read meanwhile, before they are dropped\n"
         "                       and logged (" + std::to_string(BridgeOptions().holdMs) + ")\n"},
        {bridge, Where::Anywhere,
         "(" + std::to_string(BridgeOptions().maxClients) + ", at most " + std::to_string(MAX_CLIENTS_LIMIT) + ")"},
        {bridge, Where::Anywhere, "--timeout MS"},
        {bridge, Where::Anywhere, "--tick MS"},
        {bridge, Where::Anywhere, "-h, --help"},
        {bridge, Where::Anywhere, "--version"},
        {bridge, Where::Anywhere, "3 tag taken"},
        {bridge, Where::Anywhere, "no authentication"},
        {bridge, Where::Anywhere, "name the clients\nit serves with --allow"},
        {bridge, Where::Anywhere,
         "\n\nexit status: 0 stopped by Ctrl-C, 1 bad command line, 2 no broker or it ended,\n"
         "3 tag taken, 4 time-out, 7 other failure, 8 cannot listen on the address,\n"
         "9 several brokers where one was meant\n"},
    };
    for (const Case& c : cases) {
        const size_t at = c.program.usage.find(c.text);
        if (c.where == Where::Start) {
            EXPECT_EQ(0u, at) << c.text << "\nnot at the start of\n" << c.program.usage;
        } else {
            EXPECT_NE(std::string::npos, at) << c.text << "\nnot in\n" << c.program.usage;
        }
    }
    const struct {
        const ProgramText& program;
        const char* name;
    } programs[] = {{cli, "broker_cli"}, {bridge, "broker_bridge"}};
    for (const auto& p : programs) {
        EXPECT_EQ(p.name, p.program.name);
        EXPECT_EQ('\n', p.program.usage.back()) << p.name;
        EXPECT_EQ(std::string(p.name) + " " + PORT_BROKER_VERSION + "\n", VersionLine(p.program.name));
    }
}

}  // namespace
