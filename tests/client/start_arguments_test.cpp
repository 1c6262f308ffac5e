#include "start_arguments.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A port name becomes one word of the broker's command line: anything that
// would make it more, less or other than that word is refused with a reason.
TEST(CheckStartPortName, RefusesWhatTheBrokerWouldReadOtherwise)
{
    const struct {
        std::string name;
        const char* mustSay;  // nullptr: taken
    } cases[] = {
        {"COM3", nullptr},
        {"\\\\.\\COM12", nullptr},
        {"-3", nullptr},  // one dash is no option
        {"", "empty"},
        {"COM3 4800", "white space"},
        {"COM3\t", "white space"},
        {"\nCOM3", "white space"},
        {"COM\"3", "quote"},
        {"--x", "begins with --"},
        {"--", "begins with --"},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_EQ(c.mustSay == nullptr, CheckStartPortName(c.name, why)) << "[" << c.name << "]";
        if (c.mustSay != nullptr) {
            EXPECT_NE(std::string::npos, why.find(c.mustSay)) << why;
        }
    }
}

}  // namespace
