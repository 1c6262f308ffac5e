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
