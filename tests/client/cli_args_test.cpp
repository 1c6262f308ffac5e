#include "cli_args.h"
#include "command_words.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

CliCommand Parsed(const std::string& line)
{
    CliCommand command;
    std::string error;
    EXPECT_TRUE(ParseCommandLine(Words(line), command, error)) << line << ": " << error;
    return command;
}

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Every field of a command, so that a case also catches a field set that
// should not be.
std::string Fields(const CliCommand& c)
{
    std::ostringstream out;
    out << "asked " << static_cast<int>(c.asked) << ", kind " << static_cast<int>(c.kind) << ", broker "
        << c.broker.haveThread << "/" << c.broker.threadId << ", port " << c.broker.havePort << "/"
        << c.broker.portNumber << ", timeout "
        << c.timeoutMs << ", tick " << c.tickMs << ", tag " << int{c.tag} << ", seconds "
        << c.seconds << ", format " << static_cast<int>(c.format) << ", data "
        << std::string(c.data.begin(), c.data.end()) << ", file " << c.filePath << ", eol "
        << c.lineEnd.size() << ":" << c.lineEnd << ", port name " << c.portName << ", baud "
        << c.baudRate << ", push " << c.push << ", status " << c.status << ", stay " << c.stay
        << ", quiet reads " << c.quietReads << ", line "
        << DescribePortSettings(c.line) << ", log " << c.logPath << ", exe " << c.exePath << ", json " << c.json;
    return out.str();
}

TEST(ParseCommandLine, ReadsEveryCommandAndOption)
{
    struct Case {
        const char* line;
        void (*expect)(CliCommand& c);  // what differs from a default command
    };
    const Case cases[] = {
        // Commands.
        {"query 0x1F", [](CliCommand& c) { c.kind = CliCommandKind::Query; c.tag = 31; }},
        {"--broker 292 --timeout 800 register 255 30",
         [](CliCommand& c) {
             c.kind = CliCommandKind::Register;
             c.broker.haveThread = true;
             c.broker.threadId = 292;
             c.timeoutMs = 800;
             c.tag = 255;
             c.seconds = 30;
         }},
        {"register 0", [](CliCommand& c) { c.kind = CliCommandKind::Register; }},
        // Words are joined by one space.
        {"send 3 text PING \\r\\n",
         [](CliCommand& c) { c.kind = CliCommandKind::Send; c.tag = 3; c.data = Bytes("PING \r\n"); }},
        // Options come only before the command.
        {"send 3 text --port 4",
         [](CliCommand& c) { c.kind = CliCommandKind::Send; c.tag = 3; c.data = Bytes("--port 4"); }},
        {"send 3 text -h",
         [](CliCommand& c) { c.kind = CliCommandKind::Send; c.tag = 3; c.data = Bytes("-h"); }},
        {"send 3 hex 48 65 0x6C",
         [](CliCommand& c) { c.kind = CliCommandKind::Send; c.tag = 3; c.data = Bytes("Hel"); }},
        {"send 3 file C:\\data.bin",
         [](CliCommand& c) { c.kind = CliCommandKind::Send; c.tag = 3; c.filePath = "C:\\data.bin"; }},
        {"--port 11 --tick 20 monitor 1 hex 5",
         [](CliCommand& c) {
             c.kind = CliCommandKind::Monitor;
             c.broker.havePort = true;
             c.broker.portNumber = 11;
             c.tickMs = 20;
             c.tag = 1;
             c.format = MonitorFormat::Hex;
             c.seconds = 5;
         }},
        {"monitor 1", [](CliCommand& c) { c.kind = CliCommandKind::Monitor; c.tag = 1; }},
        {"monitor 1 9", [](CliCommand& c) { c.kind = CliCommandKind::Monitor; c.tag = 1; c.seconds = 9; }},
        {"--eol lf terminal 7",
         [](CliCommand& c) { c.kind = CliCommandKind::Terminal; c.tag = 7; c.lineEnd = "\n"; }},
        {"--log broker.log start \\\\.\\COM12 9600",
         [](CliCommand& c) {
             c.kind = CliCommandKind::Start;
             c.portName = "\\\\.\\COM12";
             c.baudRate = 9600;
             c.logPath = "broker.log";
         }},
        {"start COM3", [](CliCommand& c) { c.kind = CliCommandKind::Start; c.portName = "COM3"; }},
        // start's own option, wherever it stands among start's arguments.
        {"start --no-push COM3",
         [](CliCommand& c) { c.kind = CliCommandKind::Start; c.portName = "COM3"; c.push = false; }},
        {"--log b.log start \\\\.\\COM12 --no-push 9600",
         [](CliCommand& c) {
             c.kind = CliCommandKind::Start;
             c.portName = "\\\\.\\COM12";
             c.baudRate = 9600;
             c.logPath = "b.log";
             c.push = false;
         }},
        {"start COM3 1200 --no-push --push",
         [](CliCommand& c) { c.kind = CliCommandKind::Start; c.portName = "COM3"; c.baudRate = 1200; }},
        // A broker that stays and publishes its status unless told otherwise;
        // the words that asked for them before are taken as ever.
        {"start --no-status COM3 --no-stay --quiet-reads",
         [](CliCommand& c) {
             c.kind = CliCommandKind::Start;
             c.portName = "COM3";
             c.status = false;
             c.stay = false;
             c.quietReads = true;
         }},
        {"start --no-stay --stay --no-status --status --no-push COM3",
         [](CliCommand& c) { c.kind = CliCommandKind::Start; c.portName = "COM3"; c.push = false; }},
        {"start COM3 1", [](CliCommand& c) { c.kind = CliCommandKind::Start; c.portName = "COM3"; c.baudRate = 1; }},
        // The broker's line settings, in its own words, among start's arguments.
        {"start --line=7E1 COM3 --flow=xonxoff 9600 --dtr=off --status",
         [](CliCommand& c) {
             c.kind = CliCommandKind::Start;
             c.portName = "COM3";
             c.baudRate = 9600;
             c.status = true;
             c.line.dataBits = 7;
             c.line.parity = Parity::Even;
             c.line.flow = FlowControl::XonXoff;
             c.line.dtr = ControlLine::Off;
         }},
        {"list", [](CliCommand& c) { c.kind = CliCommandKind::List; }},
        {"quit", [](CliCommand& c) { c.kind = CliCommandKind::Quit; }},
        {"--port 13 status",
         [](CliCommand& c) { c.kind = CliCommandKind::Status; c.broker.havePort = true; c.broker.portNumber = 13; }},
        {"status --json", [](CliCommand& c) { c.kind = CliCommandKind::Status; c.json = true; }},
        {"--broker 292 top",
         [](CliCommand& c) { c.kind = CliCommandKind::Top; c.broker.haveThread = true; c.broker.threadId = 292; }},
        // Options, each with every value it takes.
        {"--broker 0x124 quit",
         [](CliCommand& c) { c.kind = CliCommandKind::Quit; c.broker.haveThread = true; c.broker.threadId = 292; }},
        {"--broker 4294967295 quit",
         [](CliCommand& c) {
             c.kind = CliCommandKind::Quit;
             c.broker.haveThread = true;
             c.broker.threadId = 4294967295u;
         }},
        {"--port 0 list", [](CliCommand& c) { c.kind = CliCommandKind::List; c.broker.havePort = true; }},
        {"--port 65535 list",
         [](CliCommand& c) { c.kind = CliCommandKind::List; c.broker.havePort = true; c.broker.portNumber = 65535; }},
        {"--timeout 1 --tick 0x10 list",
         [](CliCommand& c) { c.kind = CliCommandKind::List; c.timeoutMs = 1; c.tickMs = 16; }},
        {"--eol crlf terminal 1", [](CliCommand& c) { c.kind = CliCommandKind::Terminal; c.tag = 1; }},
        {"--eol cr terminal 1",
         [](CliCommand& c) { c.kind = CliCommandKind::Terminal; c.tag = 1; c.lineEnd = "\r"; }},
        {"--eol none terminal 1",
         [](CliCommand& c) { c.kind = CliCommandKind::Terminal; c.tag = 1; c.lineEnd = ""; }},
        {"--exe C:\\b.exe --log -h start COM3",
         [](CliCommand& c) {
             c.kind = CliCommandKind::Start;
             c.portName = "COM3";
             c.exePath = "C:\\b.exe";
             c.logPath = "-h";  // a value, not an option
         }},
        // The last of a repeated option counts.
        {"--port 3 --port 4 list",
         [](CliCommand& c) { c.kind = CliCommandKind::List; c.broker.havePort = true; c.broker.portNumber = 4; }},
        // Help and version, as people type them: nothing after them is read.
        {"help", [](CliCommand& c) { c.asked = Asked::Help; }},
        {"--help", [](CliCommand& c) { c.asked = Asked::Help; }},
        {"-h", [](CliCommand& c) { c.asked = Asked::Help; }},
        {"-h frobnicate --port", [](CliCommand& c) { c.asked = Asked::Help; }},
        {"--timeout 9 --help query",
         [](CliCommand& c) { c.asked = Asked::Help; c.timeoutMs = 9; }},
        {"--version", [](CliCommand& c) { c.asked = Asked::Version; }},
        {"--version --help", [](CliCommand& c) { c.asked = Asked::Version; }},
    };
    for (const Case& c : cases) {
        CliCommand expected;
        c.expect(expected);
        EXPECT_EQ(Fields(expected), Fields(Parsed(c.line))) << c.line;
    }
}

TEST(ParseCommandLine, RefusesWhatMakesNoCommand)
{
    const char* const bad[] = {
        "",                      // no command
        "frobnicate",            // unknown command
        "query",                 // no tag
        "query 256",             // tag out of range
        "query -1",
        "query 5 6",             // too many arguments
        "register 5 soon",       // seconds not a number
        "send 5",                // nothing to send
        "send 5 text",
        "send 5 morse ...",
        "send 5 hex 4",          // half a byte
        "send 5 hex zz",
        "send 5 file a b",
        "send 5 text bad\\q",    // unknown escape
        "monitor 5 hex 3 4",
        "start",
        "start COM3 fast",
        "start COM3 4294967295",  // beyond a signed baud rate
        "start COM3 0",           // no rate at all
        "start COM3 -9600",
        "start --stay=no COM3",
        "start --no-quiet-reads COM3",
        "--stay start COM3",      // start's, not broker_cli's
        "start --no-push",        // an option is no port name
        "start --no-push COM3 9600 1",
        "start --nopush COM3",
        "--no-push start COM3",   // start's, not broker_cli's
        "start --parity=evn COM3",
        "start --line=5N2 COM3",  // no port can hold it
        "start --flow=rtscts --rts=on COM3",
        "--line=7E1 start COM3",
        "--broker 0 list",        // no thread has id 0
        "--broker x list",
        "--port 65536 list",
        "--timeout 0 list",
        "--tick 0 list",
        "--tick 4294967296 list",
        "--eol crcr terminal 1",
        "--verbose list",
        "-v list",
        "- list",
        "--help=1",
        "--port",                 // option without value
        "--port 5",               // no command after the options
        "list extra",
        "status --yaml",          // --json is status's only option
        "status --json --json",
        "--json status",          // status's, not broker_cli's
        "top --json",             // top draws for people
        "top 5",
        "help me",
        "version",                // an option, not a command
    };
    for (const char* line : bad) {
        CliCommand command;
        std::string error;
        EXPECT_FALSE(ParseCommandLine(Words(line), command, error)) << line;
        EXPECT_FALSE(error.empty()) << line;
    }
}

}  // namespace
