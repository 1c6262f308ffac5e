// What the C interface decides without Windows: result codes, the failure
// text of each thread, options, the hand-out of bursts; and that C lays out
// its structures as C++ does.
#include "c_api_core.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern "C" {
uint32_t CSizeOfOptions(void);
uint32_t CSizeOfBrokerInfo(void);
void COffsetsOfBurst(uint32_t offsets[6]);
}

namespace {

std::string FailureText()
{
    char text[MAX_FAILURE_TEXT + 1];
    CopyFailureText(text, sizeof text);
    return text;
}

RingBurst Burst(int32_t start, std::vector<uint8_t> bytes, int64_t lost = 0)
{
    RingBurst burst;
    burst.start = start;
    burst.count = static_cast<int32_t>(bytes.size() + static_cast<size_t>(lost));
    burst.streamOffset = 100;
    burst.lost = lost;
    burst.bytes = bytes;
    return burst;
}

TEST(CInterfaceHeader, CLaysOutTheStructuresAsCppDoes)
{
    EXPECT_EQ(sizeof(pb_options), CSizeOfOptions());
    EXPECT_EQ(sizeof(pb_broker_info), CSizeOfBrokerInfo());
    uint32_t offsets[6];
    COffsetsOfBurst(offsets);
    const uint32_t cpp[6] = {offsetof(pb_burst, stream_offset), offsetof(pb_burst, lost),
                             offsetof(pb_burst, ring_start),    offsetof(pb_burst, count),
                             offsetof(pb_burst, size),          offsetof(pb_burst, received)};
    EXPECT_EQ(std::vector<uint32_t>(cpp, cpp + 6), std::vector<uint32_t>(offsets, offsets + 6));
}

TEST(CInterfaceResults, EveryFailureKindHasACodeOfItsOwn)
{
    const struct {
        ClientErrorKind kind;
        pb_result code;
    } cases[] = {
        {ClientErrorKind::NoBroker, PB_NO_BROKER},
        {ClientErrorKind::BrokerGone, PB_BROKER_GONE},
        {ClientErrorKind::TimedOut, PB_TIMED_OUT},
        {ClientErrorKind::Refused, PB_REFUSED},
        {ClientErrorKind::SendBufferBusy, PB_SEND_BUFFER_BUSY},
        {ClientErrorKind::NotRegistered, PB_NOT_REGISTERED},
        {ClientErrorKind::BadReply, PB_BAD_REPLY},
        {ClientErrorKind::System, PB_SYSTEM_ERROR},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.code, ResultOf(c.kind)) << static_cast<int>(c.kind);
    }
}

TEST(CInterfaceResults, FailureTextIsCutToTheBufferAndTellsItsWholeLength)
{
    EXPECT_EQ(PB_REFUSED, Fail(PB_REFUSED, "tag 1 is taken"));
    char small[5];
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(14u, CopyFailureText(small, sizeof small));
    EXPECT_STREQ("tag ", small);
    EXPECT_EQ(14u, CopyFailureText(nullptr, 0));
    // Capacity 1 holds the terminating zero alone.
    EXPECT_EQ(14u, CopyFailureText(small, 1));
    EXPECT_STREQ("", small);

    const std::string longText(MAX_FAILURE_TEXT + 50, 'a');
    Fail(PB_SYSTEM_ERROR, longText);
    EXPECT_EQ(longText.substr(0, MAX_FAILURE_TEXT), FailureText());
}

TEST(CInterfaceResults, FailureOfACallNamesTheCall)
{
    EXPECT_EQ(PB_NO_BROKER, Fail(PB_NO_BROKER, "pb_attach_port", "no broker found on port 9"));
    EXPECT_EQ("pb_attach_port: no broker found on port 9", FailureText());
    const std::string longText(MAX_FAILURE_TEXT, 'b');
    Fail(PB_INTERNAL_ERROR, "pb_send", longText.c_str());
    EXPECT_EQ("pb_send: " + longText.substr(0, MAX_FAILURE_TEXT - 9), FailureText());
}

TEST(CInterfaceResults, EachThreadKeepsItsOwnFailureText)
{
    Fail(PB_TIMED_OUT, "this thread's failure");
    std::string other;
    std::thread([&other]() {
        other = FailureText();
        Fail(PB_NO_BROKER, "the other thread's failure");
    }).join();
    EXPECT_EQ("", other);
    EXPECT_EQ("this thread's failure", FailureText());
}

TEST(CInterfaceOptions, NullAndZeroFieldsTakeTheDefaults)
{
    const ClientOptions defaults;
    const ClientOptions none = OptionsFrom(nullptr);
    EXPECT_EQ(defaults.replyTimeoutMs, none.replyTimeoutMs);
    EXPECT_EQ(defaults.sendBufferTimeoutMs, none.sendBufferTimeoutMs);
    EXPECT_EQ(defaults.tickIntervalMs, none.tickIntervalMs);

    const pb_options some = {0, 700, 0};
    const ClientOptions chosen = OptionsFrom(&some);
    EXPECT_EQ(defaults.replyTimeoutMs, chosen.replyTimeoutMs);
    EXPECT_EQ(700u, chosen.sendBufferTimeoutMs);
    EXPECT_EQ(defaults.tickIntervalMs, chosen.tickIntervalMs);
}

TEST(BurstHandOut, ABurstThatFitsIsHandedOutWhole)
{
    BurstHandOut handOut;
    handOut.Hold(Burst(409598, {1, 2, 3, 4}, 2));
    pb_burst out = NoBurst();
    uint8_t buffer[4] = {};
    EXPECT_EQ(PB_OK, handOut.HandOut(out, buffer, sizeof buffer));
    EXPECT_FALSE(handOut.Holding());
    EXPECT_EQ(1u, out.received);
    EXPECT_EQ(4u, out.size);
    EXPECT_EQ(409598, out.ring_start);
    EXPECT_EQ(6, out.count);
    EXPECT_EQ(2, out.lost);
    EXPECT_EQ(100, out.stream_offset);
    EXPECT_EQ(std::vector<uint8_t>({1, 2, 3, 4}), std::vector<uint8_t>(buffer, buffer + 4));
}

TEST(BurstHandOut, ABurstTooLargeIsKeptUntilABufferTakesIt)
{
    BurstHandOut handOut;
    handOut.Hold(Burst(7, {9, 8, 7}));
    pb_burst out = NoBurst();
    uint8_t buffer[3] = {0, 0, 0};
    struct {
        uint8_t* buffer;
        uint32_t capacity;
    } tooSmall[] = {{buffer, 2}, {nullptr, 0}, {nullptr, 3}};
    for (const auto& c : tooSmall) {
        EXPECT_EQ(PB_BUFFER_TOO_SMALL, handOut.HandOut(out, c.buffer, c.capacity)) << c.capacity;
        EXPECT_TRUE(handOut.Holding());
        EXPECT_EQ(0u, out.received);
        EXPECT_EQ(3u, out.size);
        EXPECT_EQ(7, out.ring_start);
    }
    EXPECT_NE(std::string::npos, FailureText().find("the burst has 3 bytes")) << FailureText();
    EXPECT_EQ(std::vector<uint8_t>({0, 0, 0}), std::vector<uint8_t>(buffer, buffer + 3));

    EXPECT_EQ(PB_OK, handOut.HandOut(out, buffer, 3));
    EXPECT_EQ(1u, out.received);
    EXPECT_EQ(std::vector<uint8_t>({9, 8, 7}), std::vector<uint8_t>(buffer, buffer + 3));
}

TEST(BurstHandOut, ABurstLostWholeNeedsNoBuffer)
{
    BurstHandOut handOut;
    handOut.Hold(Burst(0, {}, 5));
    pb_burst out = NoBurst();
    EXPECT_EQ(PB_OK, handOut.HandOut(out, nullptr, 0));
    EXPECT_EQ(1u, out.received);
    EXPECT_EQ(0u, out.size);
    EXPECT_EQ(5, out.lost);
}

}  // namespace
