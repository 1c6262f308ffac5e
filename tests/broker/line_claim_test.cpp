#include "line_claim.h"

#include <gtest/gtest.h>

namespace {

// The claim's name is per port number, so two names with one number (COM1
// and \\.\COM101) meet at one claim, as they would at one block.
TEST(LineClaim, OneNameForEachPortNumberBesideTheBlocksNames)
{
    EXPECT_EQ("TALVIREN_3_BROKER", LineClaimName(3));
    EXPECT_EQ("TALVIREN_0_BROKER", LineClaimName(0));
    EXPECT_NE(LineClaimName(1), LineClaimName(11));
}

TEST(LineClaim, OnlyAClaimTakenLetsTheBrokerOpenItsPort)
{
    EXPECT_TRUE(ClaimLetsBrokerOn(LineClaim::Taken));
    EXPECT_TRUE(ClaimLetsBrokerOn(LineClaim::TakenOver));
    EXPECT_FALSE(ClaimLetsBrokerOn(LineClaim::Held));
    EXPECT_FALSE(ClaimLetsBrokerOn(LineClaim::Unknown));
}

// The line a broker ends with names the port as given and the number it
// shares; the system's words lose the full stop and line end they come with.
TEST(LineClaim, TheLineNamesThePortTheNumberAndWhy)
{
    const struct {
        std::string line;
        const char* expected;
    } cases[] = {
        {PortNotOpened("COM3", ClaimRefusal(LineClaim::Held, 3, 0)),
         "Port COM3 not opened: another broker serves port number 3\n"},
        {PortNotOpened("\\\\.\\COM101", ClaimRefusal(LineClaim::Held, 1, 0)),
         "Port \\\\.\\COM101 not opened: another broker serves port number 1\n"},
        {PortNotOpened("COM3", ClaimRefusal(LineClaim::Unknown, 3, 6)),
         "Port COM3 not opened: cannot tell whether another broker serves port number 3 (error 6)\n"},
        {PortNotOpened("COM99", "File not found.\r\n"), "Port COM99 not opened: File not found\n"},
        {PortNotOpened("COM99", "The system cannot find the file specified.\r\n"),
         "Port COM99 not opened: The system cannot find the file specified\n"},
        {PortNotOpened("COM99", ""), "Port COM99 not opened: \n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.expected, c.line);
    }
}

}  // namespace
