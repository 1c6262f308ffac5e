// Whether an opened port is served: the same rule at start-up and when a
// lost line is taken back, so a broker that started on a port comes back to
// it; a port that opens but does not answer is not back.
#include "port_opening.h"

#include <gtest/gtest.h>

namespace {

struct OpeningCase {
    const char* name;
    OpenSteps steps;
    bool settingsGiven;
    OpenVerdict atStart;
    bool back;
};

void PrintTo(const OpeningCase& c, std::ostream* os) { *os << c.name; }

class PortOpeningTest : public ::testing::TestWithParam<OpeningCase> {};

TEST_P(PortOpeningTest, TakingALineBackIsNoStricterThanStarting)
{
    const OpeningCase& c = GetParam();
    EXPECT_EQ(c.atStart, JudgeOpening(c.steps, c.settingsGiven));
    EXPECT_EQ(c.back, LineIsBack(c.steps, c.settingsGiven));
}

const OpenVerdict NOT_OPENED = OpenVerdict::NotOpened, REFUSED = OpenVerdict::SettingsRefused,
                  SERVED = OpenVerdict::Served;

INSTANTIATE_TEST_SUITE_P(
    Cases, PortOpeningTest,
    ::testing::Values(
        OpeningCase{"EveryStepTook", {true, true, true}, false, SERVED, true},
        OpeningCase{"EveryStepTookWithSettingsAsked", {true, true, true}, true, SERVED, true},
        // A port that refuses SetCommState or SetupComm, or whose settings
        // cannot be read, is served at start-up without settings asked for,
        // and so is taken back.
        OpeningCase{"SettingsRefusedWithoutAsking", {true, false, true}, false, SERVED, true},
        OpeningCase{"SettingsRefusedThatWereAskedFor", {true, false, true}, true, REFUSED, false},
        OpeningCase{"NoSuchPort", {false, false, false}, false, NOT_OPENED, false},
        // Wine opens a COM name whose pty is gone; asked for its errors, it fails.
        OpeningCase{"OpensButDoesNotAnswer", {true, false, false}, false, SERVED, false},
        OpeningCase{"TakesItsSettingsButDoesNotAnswer", {true, true, false}, false, SERVED, false}),
    [](const ::testing::TestParamInfo<OpeningCase>& param) { return std::string(param.param.name); });

}  // namespace
