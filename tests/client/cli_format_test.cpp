#include "cli_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const ClockTime TIME = {9, 5, 3, 42};

RingBurst Burst(int32_t start, const std::string& text, int64_t lost)
{
    RingBurst burst;
    burst.start = start;
    burst.count = static_cast<int32_t>(text.size() + static_cast<size_t>(lost));
    burst.lost = lost;
    burst.bytes.assign(text.begin(), text.end());
    return burst;
}

TEST(EscapedText, ShowsUnprintableBytesAsEscapes)
{
    const std::vector<uint8_t> bytes = {'O', 'K', '\r', '\n', '\t', '\\', 0x00, 0x7F, 0xC3};
    EXPECT_EQ("OK\\r\\n\\t\\\\\\x00\\x7F\\xC3", EscapedText(bytes));
}

TEST(HexDumpLines, SixteenBytesALineWithOffsetAndText)
{
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 18; ++i) {
        bytes.push_back(static_cast<uint8_t>('A' + i));
    }
    bytes[1] = '\n';
    const std::vector<std::string> lines = HexDumpLines(bytes, 0x1FF0);
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("  00001FF0  41 0A 43 44 45 46 47 48  49 4A 4B 4C 4D 4E 4F 50  |A.CDEFGHIJKLMNOP|",
              lines[0]);
    EXPECT_EQ("  00002000  51 52                                             |QR|", lines[1]);
}

TEST(FormatBurst, TextIsOneLinePerBurst)
{
    EXPECT_EQ("09:05:03.042 [ring 409590, 8 bytes] STATUS\\r\\n\n",
              FormatBurst(TIME, Burst(409590, "STATUS\r\n", 0), MonitorFormat::Text));
}

TEST(FormatBurst, HexPutsTheDumpUnderTheHeading)
{
    EXPECT_EQ("09:05:03.042 [ring 7, 2 bytes]\n"
              "  00000000  4F 4B                                             |OK|\n",
              FormatBurst(TIME, Burst(7, "OK", 0), MonitorFormat::Hex));
}

TEST(FormatBurst, OverrunIsReportedBeforeWhatSurvived)
{
    EXPECT_EQ("09:05:03.042 [ring 0, 5 bytes] overrun of 3 bytes: overwritten before they could be read\n"
              "09:05:03.042 [ring 0, 5 bytes] OK\n",
              FormatBurst(TIME, Burst(0, "OK", 3), MonitorFormat::Text));
    // The dump counts offsets from the burst's start, so the survivors start at 3.
    EXPECT_EQ("09:05:03.042 [ring 0, 5 bytes] overrun of 3 bytes: overwritten before they could be read\n"
              "09:05:03.042 [ring 0, 5 bytes]\n"
              "  00000003  4F 4B                                             |OK|\n",
              FormatBurst(TIME, Burst(0, "OK", 3), MonitorFormat::Hex));
    EXPECT_EQ("09:05:03.042 [ring 0, 4 bytes] overrun of 4 bytes: overwritten before they could be read\n",
              FormatBurst(TIME, Burst(0, "", 4), MonitorFormat::Text));
}

}  // namespace
