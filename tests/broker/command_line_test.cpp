#include "broker_protocol.h"
#include "broker_usage.h"
#include "command_line.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

TEST(ParseCommandLine, DefaultsAndOverrides)
{
    const char* none[] = {"port_broker"};
    CommandLine commandLine = ParseCommandLine(1, none);
    EXPECT_EQ("COM1", commandLine.portName);
    EXPECT_EQ(115200, commandLine.baudRate);

    const char* both[] = {"port_broker", "\\\\.\\COM12", "9600", "ignored"};
    commandLine = ParseCommandLine(4, both);
    EXPECT_EQ("\\\\.\\COM12", commandLine.portName);
    EXPECT_EQ(9600, commandLine.baudRate);

    // Any length goes to the system unchanged.
    const std::string longName(300, 'X');
    const char* longArgs[] = {"port_broker", longName.c_str()};
    EXPECT_EQ(longName, ParseCommandLine(2, longArgs).portName);
}

// Options are taken out wherever they stand; what is left is read as before.
struct OptionCase {
    const char* name;
    std::vector<const char*> args;
    const char* portName;
    int32_t baudRate;
    bool push;
    const char* unknownOption;
};

void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

class OptionTest : public ::testing::TestWithParam<OptionCase> {};

TEST_P(OptionTest, TakesOptionsOutBeforeThePortAndRate)
{
    const OptionCase& c = GetParam();
    std::vector<const char*> argv = {"port_broker"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const CommandLine commandLine = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(c.portName, commandLine.portName);
    EXPECT_EQ(c.baudRate, commandLine.baudRate);
    EXPECT_EQ(c.push, commandLine.push);
    EXPECT_EQ(c.unknownOption, commandLine.unknownOption);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OptionTest,
    ::testing::Values(
        OptionCase{"NoOptions", {"COM6", "9600"}, "COM6", 9600, false, ""},
        OptionCase{"PushAlone", {"--push"}, "COM1", 115200, true, ""},
        OptionCase{"PushFirst", {"--push", "COM6", "9600"}, "COM6", 9600, true, ""},
        OptionCase{"PushBetween", {"COM6", "--push", "9600"}, "COM6", 9600, true, ""},
        OptionCase{"PushLast", {"COM6", "9600", "--push"}, "COM6", 9600, true, ""},
        OptionCase{"PushTwice", {"--push", "COM6", "--push"}, "COM6", 115200, true, ""},
        OptionCase{"PushBeforeExtraArgument", {"COM6", "9600", "--push", "4800"}, "COM6", 9600,
                   true, ""},
        OptionCase{"UnknownIsNamed", {"--foo", "COM6"}, "COM6", 115200, false, "--foo"},
        OptionCase{"FirstUnknownIsNamed", {"COM6", "--bar", "--push", "--baz", "300"}, "COM6",
                   300, true, "--bar"},
        OptionCase{"BareDoubleDash", {"--", "COM6"}, "COM6", 115200, false, "--"},
        OptionCase{"PushWithAValue", {"--push=1"}, "COM1", 115200, false, "--push=1"},
        OptionCase{"PushInCapitals", {"--PUSH"}, "COM1", 115200, false, "--PUSH"},
        OptionCase{"SingleDashIsAPortName", {"-push", "9600"}, "-push", 9600, false, ""}),
    [](const ::testing::TestParamInfo<OptionCase>& param) { return std::string(param.param.name); });

// Line settings are options too: taken out wherever they stand, a bad one
// named, and settings no port can hold refused before the port is opened.
TEST(ParseCommandLine, LineSettings)
{
    const char* none[] = {"port_broker", "--push", "COM6"};
    CommandLine commandLine = ParseCommandLine(3, none);
    EXPECT_FALSE(commandLine.lineGiven);
    EXPECT_FALSE(commandLine.PublishesStatus());
    EXPECT_EQ(PortSettings(), commandLine.portSettings);

    const char* set[] = {"port_broker", "--line=7E1", "COM6", "--flow=xonxoff", "9600", "--dtr=off"};
    commandLine = ParseCommandLine(6, set);
    EXPECT_EQ("COM6", commandLine.portName);
    EXPECT_EQ(9600, commandLine.baudRate);
    EXPECT_TRUE(commandLine.lineGiven);
    EXPECT_TRUE(commandLine.PublishesStatus());
    EXPECT_EQ("7E1, flow xonxoff, DTR off, RTS driver", DescribePortSettings(commandLine.portSettings));
    EXPECT_EQ("", commandLine.badLine);
    EXPECT_EQ("", commandLine.unknownOption);

    const char* status[] = {"port_broker", "COM6", "--status"};
    commandLine = ParseCommandLine(3, status);
    EXPECT_TRUE(commandLine.PublishesStatus());
    EXPECT_FALSE(commandLine.lineGiven);

    const struct {
        std::vector<const char*> args;
        const char* mustSay;
    } bad[] = {
        {{"--parity=evn", "COM6"}, "--parity=evn"},
        {{"--stop-bits=2", "--data-bits=9", "--parity=x"}, "--data-bits=9"},  // the first is named
        {{"--line=5N2"}, "5 data bits"},
        {{"--flow=rtscts", "--rts=on"}, "RTS"},
    };
    for (const auto& c : bad) {
        std::vector<const char*> argv = {"port_broker"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        commandLine = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        EXPECT_NE(std::string::npos, commandLine.badLine.find(c.mustSay)) << commandLine.badLine;
    }
}

// The options newer than the broker's fixed log lines: each is a word alone,
// and only they let the log name the port of a failed open.
TEST(ParseCommandLine, StayQuietReadsHelpAndVersion)
{
    const struct {
        std::vector<const char*> args;
        bool stay, quietReads, help, version, namesPort;
        const char* unknownOption;
    } cases[] = {
        {{"COM6"}, false, false, false, false, false, ""},
        {{"--push", "--status", "--line=7E1", "COM6"}, false, false, false, false, false, ""},
        {{"COM6", "--stay"}, true, false, false, false, true, ""},
        {{"--quiet-reads", "COM6", "9600"}, false, true, false, false, true, ""},
        {{"--stay", "--quiet-reads"}, true, true, false, false, true, ""},
        {{"--help"}, false, false, true, false, false, ""},
        {{"COM6", "--version", "--nonsense"}, false, false, false, true, false, "--nonsense"},
        {{"--stay=yes", "--Stay"}, false, false, false, false, false, "--stay=yes"},
        {{"-h", "-?"}, false, false, false, false, false, ""},  // port names, as any word without --
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv = {"port_broker"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const CommandLine line = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        const std::string words = argv.size() > 1 ? argv[1] : "";
        EXPECT_EQ(c.stay, line.stay) << words;
        EXPECT_EQ(c.quietReads, line.quietReads) << words;
        EXPECT_EQ(c.help, line.helpAsked) << words;
        EXPECT_EQ(c.version, line.versionAsked) << words;
        EXPECT_EQ(c.namesPort, line.LogNamesPort()) << words;
        EXPECT_EQ(c.unknownOption, line.unknownOption) << words;
    }
}

// --help and --version are answered whatever else the command line holds,
// help first; anything else is left for the broker to run.
TEST(AnswerHelpOrVersion, AnswersEitherAndNothingElse)
{
    const struct {
        std::vector<const char*> args;
        bool answered;
        std::string output;  // its start
    } cases[] = {
        {{"--help"}, true, "usage: port_broker [OPTIONS] [PORT [BAUD]]\n"},
        {{"--version", "--help", "--bogus", "COM3"}, true, "usage: port_broker "},
        {{"--version", "--parity=odd"}, true, std::string("port_broker ") + PORT_BROKER_VERSION + "\n"},
        {{"--push", "COM3"}, false, ""},
        {{"--hlep"}, false, ""},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv = {"port_broker"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ::testing::internal::CaptureStdout();
        const bool answered = AnswerHelpOrVersion(ParseCommandLine(static_cast<int>(argv.size()), argv.data()), stdout);
        const std::string output = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.answered, answered) << argv[1];
        EXPECT_EQ(0u, output.find(c.output)) << argv[1] << "\n" << output;
        EXPECT_EQ(c.answered, !output.empty()) << argv[1];
    }
    EXPECT_EQ(std::string("port_broker ") + PORT_BROKER_VERSION + "\n", BrokerVersionLine());
}

// The usage names every option the broker takes and every exit code, with
// the defaults from where they are held, in lines an 80-column console does
// not wrap.
TEST(BrokerUsage, NamesEveryOptionAndExitCodeWithinTheWidth)
{
    const std::string usage = BrokerUsage();
    for (const char* word : {"--push", "--status", "--stay", "--quiet-reads", "--line=", "--data-bits=", "--parity=",
                             "--stop-bits=", "--flow=", "--dtr=", "--rts=", "--help", "--version"}) {
        EXPECT_NE(std::string::npos, usage.find(word)) << word;
        // Each is one the broker takes.
        const char* argv[] = {"port_broker", word};
        if (std::string(word).back() != '=') {
            EXPECT_EQ("", ParseCommandLine(2, argv).unknownOption) << word;
        }
    }
    for (int code : {EXIT_PORT_NOT_OPENED, EXIT_SHARED_AREA_NOT_CREATED, EXIT_SHARED_AREA_NOT_MAPPED,
                     EXIT_UNKNOWN_OPTION, EXIT_LINE_SETTINGS_REFUSED, EXIT_ANOTHER_BROKER}) {
        EXPECT_NE(std::string::npos, usage.find(" " + std::to_string(code) + (code == EXIT_SHARED_AREA_NOT_CREATED ? ", " : " "))) << code;
    }
    EXPECT_NE(std::string::npos, usage.find(std::string("(") + DEFAULT_PORT_NAME + " unless given"));
    EXPECT_NE(std::string::npos, usage.find("(" + std::to_string(DEFAULT_BAUD_RATE) + " unless given"));
    size_t start = 0;
    for (size_t end = usage.find('\n'); end != std::string::npos; start = end + 1, end = usage.find('\n', start)) {
        EXPECT_LT(end - start, 80u) << usage.substr(start, end - start);
    }
    EXPECT_EQ(usage.size(), start) << "the last line ends in a line end";
}

struct BaudCase {
    const char* text;
    int32_t expected;
};

void PrintTo(const BaudCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class ParseBaudRateTest : public ::testing::TestWithParam<BaudCase> {};

TEST_P(ParseBaudRateTest, ReadsLikeAtoi)
{
    EXPECT_EQ(GetParam().expected, ParseBaudRate(GetParam().text)) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseBaudRateTest,
    ::testing::Values(BaudCase{"9600", 9600}, BaudCase{"  \t\n+115200", 115200},
                      BaudCase{"-300", -300}, BaudCase{"19200baud", 19200},
                      BaudCase{"fast", 0}, BaudCase{"", 0}, BaudCase{"+", 0}, BaudCase{"--5", 0},
                      BaudCase{"+-5", 0}, BaudCase{" 12 34", 12}, BaudCase{"0x10", 0},
                      BaudCase{"2147483647", INT32_MAX}, BaudCase{"2147483648", INT32_MAX},
                      BaudCase{"99999999999999999999999", INT32_MAX},
                      BaudCase{"-2147483648", INT32_MIN}, BaudCase{"-2147483649", INT32_MIN},
                      BaudCase{"-99999999999999999999999", INT32_MIN}));

struct PortNumberCase {
    const char* name;
    int32_t expected;
};

void PrintTo(const PortNumberCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }

class PortNumberTest : public ::testing::TestWithParam<PortNumberCase> {};

TEST_P(PortNumberTest, FromTheLastTwoCharacters)
{
    EXPECT_EQ(GetParam().expected, PortNumberFromName(GetParam().name)) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PortNumberTest,
    ::testing::Values(PortNumberCase{"COM1", 1}, PortNumberCase{"COM12", 12},
                      PortNumberCase{"\\\\.\\COM7", 7}, PortNumberCase{"\\\\.\\COM10", 10},
                      PortNumberCase{"COM 3", 10 * (' ' - '0') + 3},  // a tens "digit" below '0'
                      PortNumberCase{"7", 7}, PortNumberCase{"", 0}));

}  // namespace
