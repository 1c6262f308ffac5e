#include "number_text.h"

#include <gtest/gtest.h>

namespace {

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

}  // namespace
