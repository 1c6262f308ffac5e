#include "byte_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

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
