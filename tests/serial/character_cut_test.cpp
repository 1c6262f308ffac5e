#include "character_cut.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Lead bytes of a made-up double-byte code page: the upper half.
bool HighBitLeads(unsigned char byte)
{
    return byte >= 0x80;
}

TEST(CopyWholeCharacters, StopsOnlyBetweenWholeCharacters)
{
    struct Case {
        const char* name;
        std::string text;
        size_t capacity;
        std::string expected;
    };
    const Case cases[] = {
        {"fits whole", "ab\x81\x40" "cd", 10, "ab\x81\x40" "cd"},
        {"exactly full", "ab\x81\x40" "cd", 7, "ab\x81\x40" "cd"},
        {"single-byte cut", "abcdef", 4, "abc"},
        {"lead byte in the last place", "abc\x81\x40", 5, "abc"},
        {"pair ends in the last place", "ab\x81\x40" "c", 5, "ab\x81\x40"},
        // The second 0x81 trails the first; it does not begin a character.
        {"trail byte with a lead value", "\x81\x81" "x", 3, "\x81\x81"},
        {"lead after a pair of leads", "\x81\x81\x81\x81" "x", 4, "\x81\x81"},
        {"room for the zero only", "abc", 1, ""},
        {"empty text", "", 8, ""},
    };
    for (const Case& c : cases) {
        char buffer[16];
        std::memset(buffer, 'z', sizeof buffer);
        const size_t copied =
            CopyWholeCharacters(buffer, c.capacity, c.text.data(), c.text.size(), HighBitLeads);
        EXPECT_EQ(c.expected, buffer) << c.name;
        EXPECT_EQ(c.expected.size(), copied) << c.name;
        EXPECT_EQ('z', buffer[c.capacity]) << c.name << ": wrote past the capacity";
    }
}

TEST(CopyWholeCharacters, NoCapacityWritesNothing)
{
    char buffer[2] = {'z', 'z'};
    EXPECT_EQ(0u, CopyWholeCharacters(buffer, 0, "abc", 3, HighBitLeads));
    EXPECT_EQ('z', buffer[0]);
}

}  // namespace
