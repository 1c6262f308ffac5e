#include "command_line.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

TEST(ParseCommandLine, DefaultsAndOverrides)
{
    const char* none[] = {"port_broker"};
    CommandLine line = ParseCommandLine(1, none);
    EXPECT_EQ("COM1", line.portName);
    EXPECT_EQ(115200, line.baudRate);

    const char* both[] = {"port_broker", "\\\\.\\COM12", "9600", "ignored"};
    line = ParseCommandLine(4, both);
    EXPECT_EQ("\\\\.\\COM12", line.portName);
    EXPECT_EQ(9600, line.baudRate);

    // Any length goes to the system unchanged.
    const std::string longName(300, 'X');
    const char* longArgs[] = {"port_broker", longName.c_str()};
    EXPECT_EQ(longName, ParseCommandLine(2, longArgs).portName);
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
