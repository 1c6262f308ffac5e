#include "cli_args.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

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

TEST(ParseCommandLine, ReadsEachCommand)
{
    CliCommand c = Parsed("query 0x1F");
    EXPECT_EQ(CliCommandKind::Query, c.kind);
    EXPECT_EQ(31, c.tag);

    c = Parsed("--broker 292 --timeout 800 register 255 30");
    EXPECT_EQ(CliCommandKind::Register, c.kind);
    EXPECT_TRUE(c.haveBrokerThread);
    EXPECT_EQ(292u, c.brokerThread);
    EXPECT_EQ(800u, c.timeoutMs);
    EXPECT_EQ(255, c.tag);
    EXPECT_EQ(30u, c.seconds);

    c = Parsed("send 3 text PING \\r\\n");  // words are joined by one space
    EXPECT_EQ(CliCommandKind::Send, c.kind);
    EXPECT_EQ(Bytes("PING \r\n"), c.data);

    c = Parsed("send 3 text --port 4");  // options come only before the command
    EXPECT_EQ(Bytes("--port 4"), c.data);
    EXPECT_FALSE(c.havePortNumber);

    c = Parsed("send 3 hex 48 65 0x6C");
    EXPECT_EQ(Bytes("Hel"), c.data);

    c = Parsed("send 3 file C:\\data.bin");
    EXPECT_EQ("C:\\data.bin", c.filePath);
    EXPECT_TRUE(c.data.empty());

    c = Parsed("--port 11 --tick 20 monitor 1 hex 5");
    EXPECT_EQ(CliCommandKind::Monitor, c.kind);
    EXPECT_EQ(11, c.portNumber);
    EXPECT_EQ(20u, c.tickMs);
    EXPECT_EQ(MonitorFormat::Hex, c.format);
    EXPECT_EQ(5u, c.seconds);

    c = Parsed("monitor 1");
    EXPECT_EQ(MonitorFormat::Text, c.format);
    EXPECT_EQ(0u, c.seconds);

    c = Parsed("--eol lf terminal 7");
    EXPECT_EQ(CliCommandKind::Terminal, c.kind);
    EXPECT_EQ("\n", c.lineEnd);

    c = Parsed("--log broker.log start \\\\.\\COM12 9600");
    EXPECT_EQ(CliCommandKind::Start, c.kind);
    EXPECT_EQ("\\\\.\\COM12", c.portName);
    EXPECT_EQ(9600, c.baudRate);
    EXPECT_EQ("broker.log", c.logPath);
    EXPECT_EQ(115200, Parsed("start COM3").baudRate);

    EXPECT_EQ(CliCommandKind::List, Parsed("list").kind);
    EXPECT_EQ(CliCommandKind::Quit, Parsed("quit").kind);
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
        "--broker 0 list",        // no thread has id 0
        "--timeout 0 list",
        "--eol crcr terminal 1",
        "--verbose list",
        "--port",                 // option without value
        "list extra",
    };
    for (const char* line : bad) {
        CliCommand command;
        std::string error;
        EXPECT_FALSE(ParseCommandLine(Words(line), command, error)) << line;
        EXPECT_FALSE(error.empty()) << line;
    }
}

TEST(ParseNumber, TakesDecimalOrHexThatFits32Bits)
{
    uint32_t value = 0;
    EXPECT_TRUE(ParseNumber("4294967295", value));
    EXPECT_EQ(4294967295u, value);
    EXPECT_TRUE(ParseNumber("0xffffFFFF", value));
    EXPECT_EQ(4294967295u, value);
    EXPECT_TRUE(ParseNumber("0", value));
    EXPECT_EQ(0u, value);
    for (const char* bad : {"", "0x", "4294967296", "0x100000000", "12a", " 1", "+1"}) {
        EXPECT_FALSE(ParseNumber(bad, value)) << bad;
    }
}

TEST(ParseEscapedText, TurnsEscapesIntoBytes)
{
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(ParseEscapedText("a\\r\\n\\t\\0\\\\\\x7f\\xA0z", bytes, error)) << error;
    EXPECT_EQ(std::vector<uint8_t>({'a', '\r', '\n', '\t', 0, '\\', 0x7F, 0xA0, 'z'}), bytes);
    for (const char* bad : {"\\", "\\x", "\\x4", "\\xg0", "\\e"}) {
        EXPECT_FALSE(ParseEscapedText(bad, bytes, error)) << bad;
    }
}

TEST(ParseHexBytes, AcceptsCommonSeparators)
{
    std::vector<uint8_t> bytes;
    std::string error;
    for (const char* text : {"DEADbeef", "de ad be ef", "de:ad:be:ef", "0xde,0xad,0xbe,0xef", "de-ad-be-ef"}) {
        ASSERT_TRUE(ParseHexBytes(text, bytes, error)) << text << ": " << error;
        EXPECT_EQ(std::vector<uint8_t>({0xDE, 0xAD, 0xBE, 0xEF}), bytes) << text;
    }
    for (const char* bad : {"", " ", "abc", "0x", "a b", "0xg1"}) {
        EXPECT_FALSE(ParseHexBytes(bad, bytes, error)) << bad;
    }
}

}  // namespace
