// The reader and the usage lines of an option table, on a table of the
// test's own: every program's options go through them.
#include "command_words.h"
#include "option_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Read {
    std::string value = "(none)";
    int flags = 0;
};

// --value V takes anything but "bad"; --flag (-f) counts.
OptionTable TestTable(Read& read)
{
    return {
        {"--value", nullptr, "V", "a value\nover two lines",
         [&read](const std::string& value) {
             read.value = value;
             return value != "bad";
         }},
        {"--flag", "-f", nullptr, "a flag", [&read](const std::string&) { return ++read.flags, true; }},
        {"--a-very-long-option", nullptr, "VALUE", "pushed right", [](const std::string&) { return true; }},
    };
}

TEST(ReadOptions, StopsAtTheFirstWordThatIsNoOptionOrAtHelpAndVersion)
{
    struct Case {
        const char* line;
        size_t next;
        Asked asked;
        const char* value;
        int flags;
    };
    const Case cases[] = {
        {"", 0, Asked::Run, "(none)", 0},
        {"command --flag", 0, Asked::Run, "(none)", 0},
        {"--flag -f command --flag", 2, Asked::Run, "(none)", 2},
        // A value is never an option, whatever it starts with.
        {"--value -f command", 2, Asked::Run, "-f", 0},
        {"--value --help", 2, Asked::Run, "--help", 0},
        // The last of a repeated option counts.
        {"--value a --value b", 4, Asked::Run, "b", 0},
        // Help and version end the reading where they stand.
        {"-f --help --bogus", 1, Asked::Help, "(none)", 1},
        {"-h -f", 0, Asked::Help, "(none)", 0},
        {"--version --help", 0, Asked::Version, "(none)", 0},
        {"--value x --version", 2, Asked::Version, "x", 0},
    };
    for (const Case& c : cases) {
        Read read;
        Asked asked = Asked::Run;
        size_t next = 99;
        std::string error;
        EXPECT_TRUE(ReadOptions(Words(c.line), TestTable(read), asked, next, error)) << c.line << ": " << error;
        EXPECT_EQ(c.next, next) << c.line;
        EXPECT_EQ(c.asked, asked) << c.line;
        EXPECT_EQ(c.value, read.value) << c.line;
        EXPECT_EQ(c.flags, read.flags) << c.line;
    }
}

TEST(ReadOptions, SaysWhyItRefuses)
{
    const struct {
        const char* line;
        const char* error;
    } cases[] = {
        {"--bogus", "unknown option: --bogus"},
        {"-", "unknown option: -"},
        {"--help=1", "unknown option: --help=1"},
        {"-f --value", "--value needs a value"},
        {"--value bad command", "bad value for --value: bad"},
    };
    for (const auto& c : cases) {
        Read read;
        Asked asked = Asked::Run;
        size_t next = 0;
        std::string error;
        EXPECT_FALSE(ReadOptions(Words(c.line), TestTable(read), asked, next, error)) << c.line;
        EXPECT_EQ(c.error, error) << c.line;
    }
}

TEST(OptionsUsage, LinesUpTheHelpOfEveryRowThenOfHelpAndVersion)
{
    Read read;
    EXPECT_EQ("  --value V            a value\n"
              "                       over two lines\n"
              "  -f, --flag           a flag\n"
              "  --a-very-long-option VALUE  pushed right\n"
              "  -h, --help           print this text\n"
              "  --version            print the version of a_program\n",
              OptionsUsage(TestTable(read), "a_program"));
}

}  // namespace
