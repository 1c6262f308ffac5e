// The fuzz targets' JSON reader: a check that took everything would pass
// every input, so what it refuses matters as much as what it reads.
#include "strict_json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Seen : JsonWatcher {
    std::vector<std::string> events;
    void String(const std::string& key, const std::string& value) override { events.push_back(key + "=" + value); }
    void ArrayEnd(const std::string& key, size_t items) override
    {
        events.push_back(key + "[" + std::to_string(items) + "]");
    }
};

TEST(StrictJson, ReadsEveryKindOfValueAndTellsStringsAndArraysInOrder)
{
    Seen seen;
    std::string error;
    ASSERT_TRUE(CheckStrictJson(" {\"a\":[1,-0.5e+3,true,false,null,{},\"s\"],\"b\":\"x\\u00E9\\ud83d\\ude00\\n\\/\","
                                "\"c\":{\"a\":[]},\"d\":[[0],[]]}\r\n",
                                error, &seen))
        << error;
    EXPECT_EQ(std::vector<std::string>({"=s", "a[7]", "b=x\xC3\xA9\xF0\x9F\x98\x80\n/", "a[0]", "[1]", "[0]", "d[2]"}),
              seen.events);

    seen.events.clear();
    ASSERT_TRUE(CheckStrictJson("\"caf\xC3\xA9\"", error, &seen)) << error;
    EXPECT_EQ(std::vector<std::string>({"=caf\xC3\xA9"}), seen.events);
    EXPECT_EQ("caf\xC3\xA9", Latin1AsUtf8("caf\xE9"));
}

TEST(StrictJson, RefusesWhatALenientReaderMightTake)
{
    const std::string cases[] = {
        "", " ", "{", "[1,]", "{\"a\":1,}", "[1 2]", "{\"a\" 1}", "{a:1}", "{1:1}", "'a'", "{\"a\":1}x",
        "[1][2]", "tru", "nul", "True",
        // Numbers.
        "01", "-", "1.", ".5", "1e", "1e+", "+1", "0x1", "NaN", "-Infinity",
        // Strings.
        "\"a", std::string("\"a\tb\""), std::string("\"\n\""), std::string("\"a\0b\"", 5), "\"\\x41\"",
        "\"\\u12\"", "\"\\u12g4\"", "\"\\ud800\"", "\"\\ud800\\u0041\"", "\"\\udc00\"",
        // Bytes that are not UTF-8: a lone continuation, a cut sequence, an
        // overlong form, a surrogate, past U+10FFFF, a byte no sequence begins with.
        "\"\x80\"", "\"\xC3\"", "\"\xC0\xAF\"", "\"\xE0\x80\xAF\"", "\"\xED\xA0\x80\"", "\"\xF4\x90\x80\x80\"",
        "\"\xFF\"",
        // A key twice, however written: readers keep one or the other.
        "{\"a\":1,\"a\":2}", "{\"a\":1,\"b\":{},\"\\u0061\":2}",
        // Too deep.
        std::string(65, '[') + std::string(65, ']'),
    };
    for (const std::string& text : cases) {
        std::string error;
        EXPECT_FALSE(CheckStrictJson(text, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
    std::string error;
    EXPECT_TRUE(CheckStrictJson(std::string(64, '[') + std::string(64, ']'), error)) << error;
    EXPECT_TRUE(CheckStrictJson("[{\"a\":1},{\"a\":2}]", error)) << error;
}

}  // namespace
