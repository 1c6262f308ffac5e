// The bridge benchmark's own checks: a fault in them would turn a broken
// server into a fast one, or a sound one into a failure.
#include "byte_pattern.h"
#include "proc_stat.h"
#include "telnet_client_codec.h"
#include "telnet_output.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
using Bytes = std::vector<uint8_t>;

// What a server sends a telnet client: option talk, an RFC 2217
// subnegotiation with an escaped 0xFF inside, data with 0xFF doubled, and a
// bare command, between data bytes.
const Bytes SERVER_STREAM = {'a', 255, 251, 44,                       // IAC WILL COM-PORT
                             'b', 255, 250, 44, 101, 255, 255, 1, 255, 240,  // IAC SB ... IAC SE
                             'c', 255, 255, 'd', 255, 241,              // IAC IAC, IAC NOP
                             'e'};
const Bytes SERVER_DATA = {'a', 'b', 'c', 255, 'd', 'e'};

TEST(TelnetDecoder, KeepsOnlyTheDataWhereverTheStreamIsCut)
{
    for (size_t cut = 0; cut <= SERVER_STREAM.size(); ++cut) {
        TelnetDecoder decoder;
        Bytes data;
        decoder.Decode(SERVER_STREAM.data(), cut, data);
        decoder.Decode(SERVER_STREAM.data() + cut, SERVER_STREAM.size() - cut, data);
        EXPECT_EQ(data, SERVER_DATA) << "cut at " << cut;
    }
}

TEST(AppendEscaped, EveryByteComesBackThroughTheDecoder)
{
    Bytes every;
    for (int byte = 0; byte < 256; ++byte) {
        every.push_back(static_cast<uint8_t>(byte));
    }
    Bytes wire;
    AppendEscaped(every.data(), every.size(), wire);
    EXPECT_EQ(wire.size(), every.size() + 1);  // the one 0xFF doubled
    TelnetDecoder decoder;
    Bytes back;
    decoder.Decode(wire.data(), wire.size(), back);
    EXPECT_EQ(back, every);
}

TEST(BytePattern, FindsAByteLostChangedOrDoubled)
{
    const BytePattern pattern(false);
    Bytes sent(1000);
    pattern.Fill(5000, sent.data(), sent.size());
    EXPECT_EQ(pattern.FirstMismatch(5000, sent.data(), sent.size()), 5000u + sent.size());

    Bytes lost = sent;
    lost.erase(lost.begin() + 300);
    Bytes changed = sent;
    changed[300] ^= 0x01;
    Bytes doubled = sent;
    doubled.insert(doubled.begin() + 300, doubled[300]);
    for (const Bytes* broken : {&lost, &changed, &doubled}) {
        const uint64_t at = pattern.FirstMismatch(5000, broken->data(), broken->size());
        EXPECT_GE(at, 5000u + 300u);
        EXPECT_LE(at, 5000u + 310u);  // a run of equal bytes may hide the very first
    }
}

TEST(BytePattern, CarriesNoCarriageReturnForTelnetAndAllOtherBytes)
{
    const BytePattern telnet(true);
    const BytePattern raw(false);
    bool rawHas[256] = {};
    for (uint64_t i = 0; i < BytePattern::PERIOD; ++i) {
        EXPECT_NE(telnet.At(i), '\r');
        rawHas[raw.At(i)] = true;
    }
    for (int byte = 0; byte < 256; ++byte) {
        EXPECT_TRUE(rawHas[byte]) << byte;
    }
    EXPECT_EQ(raw.At(BytePattern::PERIOD + 7), raw.At(7));
}
TEST(CpuTicksOfProcStat, AddsUserAndSystemTimeWhateverTheCommandName)
{
    unsigned long long ticks = 0;
    // A name may hold spaces and parentheses of its own.
    ASSERT_TRUE(CpuTicksOfProcStat(
        "4242 (odd) name (x)) S 1 4242 4242 0 -1 4194560 900 0 0 0 1234 56 0 0 20 0 3 0", ticks));
    EXPECT_EQ(ticks, 1234u + 56u);
    EXPECT_FALSE(CpuTicksOfProcStat("", ticks));
    EXPECT_FALSE(CpuTicksOfProcStat("4242 (cut) S 1 4242", ticks));
}
}  // namespace
