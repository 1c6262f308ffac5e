// The line as the status block tells it: what the port took, field by field
// where the port's code is one the broker knows; each change published as one
// snapshot, stamped with the status clock; and without a status block no
// look at the clock at all.
#include "published_line.h"
#include "settings_taken.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

int g_clockLooks = 0;

uint64_t CountingClock()
{
    ++g_clockLooks;
    return 1000u * static_cast<uint64_t>(g_clockLooks);
}

PortSettings Settings(uint8_t dataBits, Parity parity, StopBits stopBits, FlowControl flow)
{
    PortSettings settings;
    settings.dataBits = dataBits;
    settings.parity = parity;
    settings.stopBits = stopBits;
    settings.flow = flow;
    settings.dtr = ControlLine::Off;
    return settings;
}

struct TakenCase {
    const char* name;
    ReadBackCodes codes;
    PortSettings taken;
};

void PrintTo(const TakenCase& c, std::ostream* os) { *os << c.name; }

class SettingsTakenTest : public ::testing::TestWithParam<TakenCase> {};

const PortSettings ASKED = Settings(7, Parity::Even, StopBits::One, FlowControl::CtsRts);

TEST_P(SettingsTakenTest, EachFieldAsReadBackWhereItsCodeIsKnown)
{
    EXPECT_EQ(GetParam().taken, SettingsTaken(ASKED, GetParam().codes));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsTakenTest,
    ::testing::Values(
        TakenCase{"AllTaken", {2, 7, 0, 1}, ASKED},
        // A pty under wine: 8 data bits, no parity, no flow control.
        TakenCase{"WhatAPtyKeeps", {0, 8, 0, 0}, Settings(8, Parity::None, StopBits::One, FlowControl::None)},
        TakenCase{"EveryFieldOtherwise", {4, 5, 1, 5},
                  Settings(5, Parity::Space, StopBits::OneAndHalf, FlowControl::XonXoff)},
        // Values no code stands for (wine reads a pty's odd parity without
        // PARENB from memory it never wrote) leave the field as asked.
        TakenCase{"UnknownCodesAsAsked", {48, 9, 3, 0xFFFFFFFF}, ASKED},
        TakenCase{"DataBitsBelowFive", {0, 4, 2, 0},
                  Settings(7, Parity::None, StopBits::Two, FlowControl::None)}),
    [](const ::testing::TestParamInfo<TakenCase>& param) { return std::string(param.param.name); });

TEST(SettingsTakenLine, SaysWhatThePortTookOnlyWhenItDiffers)
{
    EXPECT_EQ("", SettingsTakenLine(ASKED, ASKED));
    EXPECT_EQ("Line settings taken: 8N1, flow none, DTR off, RTS driver\n",
              SettingsTakenLine(ASKED, Settings(8, Parity::None, StopBits::One, FlowControl::None)));
}

TEST(PublishedLine, WithoutAStatusBlockTheClockIsNeverAsked)
{
    g_clockLooks = 0;
    PublishedLine line(nullptr, CountingClock);
    line.Start({9600, ASKED}, true);
    line.Lost();
    line.Back({19200, PortSettings()});
    EXPECT_EQ(0, g_clockLooks);
    EXPECT_EQ(1u, line.Status().timesLost);
    EXPECT_EQ(1u, line.Status().timesBack);
    EXPECT_EQ(19200u, line.Status().baudRate);
}

TEST(PublishedLine, EachChangeIsPublishedWholeWithTheTime)
{
    g_clockLooks = 0;
    std::unique_ptr<BrokerStatusArea> area(new BrokerStatusArea());
    PublishedLine line(area.get(), CountingClock);
    BrokerStatusArea copy;
    const auto published = [&]() {
        EXPECT_EQ(SnapshotResult::Whole, ReadStatusSnapshot(*area, copy));
        return copy.line;
    };

    line.Start({38400, ASKED}, true);
    LineStatus status = published();
    EXPECT_EQ(38400u, status.baudRate);
    EXPECT_EQ(ASKED, PortSettingsOf(status));
    EXPECT_EQ(1u, status.push);
    EXPECT_EQ(1u, status.up);
    EXPECT_EQ(1000u, status.changedAtMs);

    line.Lost();
    status = published();
    EXPECT_EQ(0u, status.up);
    EXPECT_EQ(1u, status.timesLost);
    EXPECT_EQ(2000u, status.changedAtMs);
    EXPECT_EQ(38400u, status.baudRate) << "a lost line keeps what it last held";

    // Back on a port that kept less of what was asked.
    const PortSettings kept = Settings(8, Parity::None, StopBits::One, FlowControl::None);
    line.Back({9600, kept});
    status = published();
    EXPECT_EQ(1u, status.up);
    EXPECT_EQ(1u, status.timesLost);
    EXPECT_EQ(1u, status.timesBack);
    EXPECT_EQ(9600u, status.baudRate);
    EXPECT_EQ(kept, PortSettingsOf(status));
    EXPECT_EQ(3000u, status.changedAtMs);
    EXPECT_EQ(3, g_clockLooks);
}

}  // namespace
