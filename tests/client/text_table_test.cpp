#include "text_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Three columns as wide as they were always printed (27 with the indent and
// the spaces), whose values need only 20: a name that may be cut, a time
// with a short header, a number.
TextTable Table()
{
    TextTable table;
    table.indent = "  ";
    table.columns = {TableColumn("NAME", true, 10, "", 4), TableColumn("REGISTERED", true, 10, "SINCE"),
                     TableColumn("COUNT", false, 6)};
    table.rows = {{"short", "12:00:01", "7"}, {"a_long_name", "12:00:02", "123456"}};
    return table;
}

std::vector<std::string> Lines(const std::vector<std::vector<std::string> >& rows)
{
    std::vector<std::string> lines;
    for (const std::vector<std::string>& row : rows) {
        lines.insert(lines.end(), row.begin(), row.end());
    }
    return lines;
}

// Each step is taken only when the one before does not fit, and each keeps
// every value whole but the cut one.
TEST(TableRows, NarrowerColumnsFirstThenShortHeadersThenCutValuesThenBrokenRows)
{
    const struct {
        size_t width;
        std::vector<std::string> lines;
    } cases[] = {
        // Room for the widths as always: a longer value widens its row alone.
        {ANY_WIDTH, {"  NAME       REGISTERED  COUNT", "  short      12:00:01        7", "  a_long_name 12:00:02   123456"}},
        {31, {"  NAME       REGISTERED  COUNT", "  short      12:00:01        7", "  a_long_name 12:00:02   123456"}},
        // Each column as wide as its widest value or header is one too
        // wide here (31), so the short headers come with it.
        {30, {"  NAME        SINCE     COUNT", "  short       12:00:01      7", "  a_long_name 12:00:02 123456"}},
        // The name cut from the end, its end marked, no further than needed.
        {28, {"  NAME       SINCE     COUNT", "  short      12:00:01      7", "  a_long_na~ 12:00:02 123456"}},
        {22, {"  NAME SINCE     COUNT", "  sho~ 12:00:01      7", "  a_l~ 12:00:02 123456"}},
        // Narrower than the narrowest: rows broken, never cut.
        {21, {"  NAME SINCE", "    COUNT", "  sho~ 12:00:01", "    7", "  a_l~ 12:00:02", "    123456"}},
    };
    for (const auto& c : cases) {
        const std::vector<std::vector<std::string> > rows = TableRows(Table(), c.width);
        EXPECT_EQ(c.lines, Lines(rows)) << c.width;
        EXPECT_EQ(3u, rows.size()) << c.width;
        for (const std::string& line : Lines(rows)) {
            EXPECT_TRUE(c.width == ANY_WIDTH || line.size() <= c.width) << c.width << ": " << line;
        }
    }
}

TEST(BreakLine, AfterACommaElseAtASpaceElseAtTheWidth)
{
    const struct {
        std::string line;
        size_t width;
        std::string continuation;
        std::vector<std::string> parts;
    } cases[] = {
        {"broker: process 1884, thread 1888, port number 46", 40, "  ",
         {"broker: process 1884, thread 1888,", "  port number 46"}},
        {"broker: process 1884, thread 1888, port number 46", ANY_WIDTH, "  ",
         {"broker: process 1884, thread 1888, port number 46"}},
        {"fits exactly", 12, "  ", {"fits exactly"}},
        {"no commas in these words at all", 16, "    ", {"no commas in", "    these words", "    at all"}},
        {"abcdefghijklmnopqrstuvwxyz", 10, "  ", {"abcdefghij", "klmnopqrst", "uvwxyz"}},
        // A continuation that would leave too little room is left out.
        {"one, two, three, four", 12, "          ", {"one, two,", "three, four"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.parts, BreakLine(c.line, c.width, c.continuation)) << c.line << " at " << c.width;
    }
}

}  // namespace
