#include "port_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

PortSettings Settings(Parity parity, uint8_t dataBits, StopBits stopBits,
                      FlowControl flow = FlowControl::None, ControlLine dtr = ControlLine::Driver,
                      ControlLine rts = ControlLine::Driver)
{
    PortSettings settings;
    settings.parity = parity;
    settings.dataBits = dataBits;
    settings.stopBits = stopBits;
    settings.flow = flow;
    settings.dtr = dtr;
    settings.rts = rts;
    return settings;
}

struct WordsCase {
    const char* name;
    std::vector<std::string> words;
    PortSettings expected;
};

void PrintTo(const WordsCase& c, std::ostream* os) { *os << c.name; }

class LineOptionTest : public ::testing::TestWithParam<WordsCase> {};

// Every form a user types reaches the settings, and a later word overrides an earlier one.
TEST_P(LineOptionTest, WordsSetTheLine)
{
    PortSettings settings;
    for (const std::string& word : GetParam().words) {
        std::string error;
        ASSERT_EQ(LineOptionResult::Taken, TakeLineOption(word, settings, error)) << word << ": " << error;
    }
    EXPECT_EQ(GetParam().expected, settings) << DescribePortSettings(settings);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineOptionTest,
    ::testing::Values(
        WordsCase{"EachParity", {"--parity=odd"}, Settings(Parity::Odd, 8, StopBits::One)},
        WordsCase{"ParityInCapitals", {"--parity=EVEN"}, Settings(Parity::Even, 8, StopBits::One)},
        WordsCase{"MarkAndSpace", {"--parity=mark", "--parity=space"}, Settings(Parity::Space, 8, StopBits::One)},
        WordsCase{"DataBitsAndStopBits", {"--data-bits=7", "--stop-bits=2"}, Settings(Parity::None, 7, StopBits::Two)},
        WordsCase{"OneAndAHalf", {"--data-bits=5", "--stop-bits=1.5"}, Settings(Parity::None, 5, StopBits::OneAndHalf)},
        WordsCase{"Framing7E1", {"--line=7E1"}, Settings(Parity::Even, 7, StopBits::One)},
        WordsCase{"Framing7o2Lower", {"--line=7o2"}, Settings(Parity::Odd, 7, StopBits::Two)},
        WordsCase{"Framing5N15", {"--line=5N1.5"}, Settings(Parity::None, 5, StopBits::OneAndHalf)},
        WordsCase{"LaterWordWins", {"--line=7E1", "--parity=mark"}, Settings(Parity::Mark, 7, StopBits::One)},
        WordsCase{"EachFlow", {"--flow=xonxoff"}, Settings(Parity::None, 8, StopBits::One, FlowControl::XonXoff)},
        WordsCase{"HardwareFlow", {"--flow=RTSCTS"}, Settings(Parity::None, 8, StopBits::One, FlowControl::CtsRts)},
        WordsCase{"DsrDtr", {"--flow=dsrdtr"}, Settings(Parity::None, 8, StopBits::One, FlowControl::DsrDtr)},
        WordsCase{"HeldLines", {"--dtr=off", "--rts=on"},
                  Settings(Parity::None, 8, StopBits::One, FlowControl::None, ControlLine::Off, ControlLine::On)}),
    [](const ::testing::TestParamInfo<WordsCase>& param) { return std::string(param.param.name); });

// A malformed value is refused with the word and what the option takes; an
// unrelated word is left to its own parser.
TEST(LineOption, MalformedValuesAreNamedAndOtherWordsPassThrough)
{
    const struct {
        const char* word;
        const char* mustSay;
    } malformed[] = {
        {"--parity=evn", "none, odd, even, mark or space"}, {"--parity", "--parity="},
        {"--parity=", "--parity="},                         {"--data-bits=9", "5, 6, 7 or 8"},
        {"--data-bits=77", "5, 6, 7 or 8"},                 {"--stop-bits=3", "1, 1.5 or 2"},
        {"--flow=hardware", "rtscts"},                      {"--dtr=driver", "on or off"},
        {"--rts=1", "on or off"},                           {"--line=8X1", "8N1"},
        {"--line=9N1", "8N1"},                              {"--line=8N", "8N1"},
        {"--line=8N1x", "8N1"},                             {"--line=", "8N1"},
    };
    for (const auto& c : malformed) {
        PortSettings settings;
        std::string error;
        EXPECT_EQ(LineOptionResult::Malformed, TakeLineOption(c.word, settings, error)) << c.word;
        EXPECT_NE(std::string::npos, error.find(c.word)) << error;
        EXPECT_NE(std::string::npos, error.find(c.mustSay)) << error;
        EXPECT_EQ(PortSettings(), settings) << c.word << " changed the settings";
    }
    for (const char* other : {"--push", "--paritys=odd", "--lines=8N1", "COM3"}) {
        PortSettings settings;
        std::string error;
        EXPECT_EQ(LineOptionResult::NotALineOption, TakeLineOption(other, settings, error)) << other;
    }
}

TEST(CheckPortSettings, RefusesWhatNoPortCanHold)
{
    const struct {
        PortSettings settings;
        const char* mustSay;  // nullptr: possible
    } cases[] = {
        {Settings(Parity::None, 5, StopBits::Two), "5 data bits"},
        {Settings(Parity::None, 5, StopBits::OneAndHalf), nullptr},
        {Settings(Parity::None, 5, StopBits::One), nullptr},
        {Settings(Parity::None, 6, StopBits::OneAndHalf), "6 data bits"},
        {Settings(Parity::Even, 8, StopBits::OneAndHalf), "8 data bits"},
        {Settings(Parity::None, 8, StopBits::Two), nullptr},
        {Settings(Parity::None, 8, StopBits::One, FlowControl::CtsDtr, ControlLine::Off), "DTR"},
        {Settings(Parity::None, 8, StopBits::One, FlowControl::DsrDtr, ControlLine::On), "DTR"},
        {Settings(Parity::None, 8, StopBits::One, FlowControl::CtsDtr, ControlLine::Driver, ControlLine::On), nullptr},
        {Settings(Parity::None, 8, StopBits::One, FlowControl::CtsRts, ControlLine::Driver, ControlLine::Off), "RTS"},
        {Settings(Parity::None, 8, StopBits::One, FlowControl::DsrRts, ControlLine::Driver, ControlLine::On), "RTS"},
        {Settings(Parity::None, 8, StopBits::One, FlowControl::CtsRts, ControlLine::Off), nullptr},
        {Settings(Parity::None, 8, StopBits::One, FlowControl::XonXoff, ControlLine::Off, ControlLine::On), nullptr},
    };
    for (const auto& c : cases) {
        std::string error;
        const bool possible = CheckPortSettings(c.settings, error);
        EXPECT_EQ(c.mustSay == nullptr, possible) << DescribePortSettings(c.settings);
        if (c.mustSay != nullptr) {
            EXPECT_NE(std::string::npos, error.find(c.mustSay)) << error;
        }
    }
}

// The words a starter passes give the broker back the same settings, and
// defaults give no word at all, so such a broker is started as one given none.
TEST(LineOptionWords, RoundTripAndNothingForDefaults)
{
    EXPECT_TRUE(LineOptionWords(PortSettings()).empty());
    const PortSettings samples[] = {
        Settings(Parity::Even, 7, StopBits::One),
        Settings(Parity::None, 8, StopBits::One, FlowControl::CtsRts),
        Settings(Parity::Space, 5, StopBits::OneAndHalf, FlowControl::XonXoff, ControlLine::Off, ControlLine::On),
        Settings(Parity::None, 8, StopBits::One, FlowControl::None, ControlLine::Driver, ControlLine::Off),
    };
    for (const PortSettings& sample : samples) {
        PortSettings read;
        for (const std::string& word : LineOptionWords(sample)) {
            std::string error;
            ASSERT_EQ(LineOptionResult::Taken, TakeLineOption(word, read, error)) << word;
        }
        EXPECT_EQ(sample, read) << DescribePortSettings(sample);
    }
    EXPECT_EQ("7E1, flow none, DTR off, RTS driver",
              DescribePortSettings(Settings(Parity::Even, 7, StopBits::One, FlowControl::None, ControlLine::Off)));
    EXPECT_EQ("8N1.5", FramingText(Settings(Parity::None, 8, StopBits::OneAndHalf)));
}

}  // namespace
