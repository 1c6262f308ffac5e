#include "telnet_parser.h"
#include "telnet_bytes.h"

#include <gtest/gtest.h>

namespace {

const size_t LIMIT = TelnetParser::SUBNEGOTIATION_LIMIT;

// All the items the parser finds in input, in one piece.
std::vector<TelnetItem> ParseAll(TelnetParser& parser, const Bytes& input, Bytes& toDevice)
{
    std::vector<TelnetItem> items;
    size_t at = 0;
    while (at < input.size()) {
        TelnetItem item;
        at += parser.Parse(input.data() + at, input.size() - at, toDevice, item);
        if (item.kind != TelnetItemKind::None) {
            items.push_back(item);
        }
    }
    return items;
}

TEST(TelnetParser, SubnegotiationUpToTheLimitIsWholeAndOnePastItIsDropped)
{
    // The limit counts the option byte and the body as undoubled: the body's
    // last byte is a doubled 0xFF.
    Bytes body(LIMIT - 2, 'x');
    body.push_back(TELNET_IAC);
    {
        TelnetParser parser;
        Bytes toDevice;
        const std::vector<TelnetItem> items =
            ParseAll(parser, Sub(OPTION_COM_PORT, Escape(body)), toDevice);
        ASSERT_EQ(1u, items.size());
        EXPECT_EQ(TelnetItemKind::Subnegotiation, items[0].kind);
        EXPECT_EQ(OPTION_COM_PORT, items[0].option);
        EXPECT_EQ(body, Bytes(items[0].body, items[0].body + items[0].size));
    }
    {
        body.push_back('y');
        TelnetParser parser;
        Bytes toDevice;
        const std::vector<TelnetItem> items =
            ParseAll(parser, Cat({Sub(OPTION_COM_PORT, Escape(body)), Text("z")}), toDevice);
        ASSERT_EQ(1u, items.size());
        EXPECT_EQ(TelnetItemKind::OverlongSubnegotiation, items[0].kind);
        EXPECT_EQ(OPTION_COM_PORT, items[0].option);
        EXPECT_EQ(Text("z"), toDevice);
    }
}

TEST(TelnetParser, EndlessSubnegotiationHoldsNoMoreThanTheLimit)
{
    TelnetParser parser;
    Bytes toDevice;
    const Bytes start = {TELNET_IAC, TELNET_SB, 99};
    ParseAll(parser, start, toDevice);
    const Bytes chunk = Cat({Bytes(3000, 'x'), Bytes(1000, TELNET_IAC)});
    size_t reports = 0;
    for (int i = 0; i < 1000; ++i) {
        for (const TelnetItem& item : ParseAll(parser, chunk, toDevice)) {
            EXPECT_EQ(TelnetItemKind::OverlongSubnegotiation, item.kind);
            EXPECT_EQ(99, item.option);
            ++reports;
        }
        ASSERT_LE(parser.SubnegotiationCapacity(), LIMIT);
    }
    EXPECT_EQ(1u, reports);
    EXPECT_TRUE(toDevice.empty());
}

TEST(TelnetParser, CommandThatCutsASubnegotiationShortIsReadByTheNextCall)
{
    TelnetParser parser;
    Bytes toDevice;
    const Bytes first = {TELNET_IAC, TELNET_SB, OPTION_COM_PORT, 1, TELNET_IAC};
    TelnetItem item;
    EXPECT_EQ(first.size(), parser.Parse(first.data(), first.size(), toDevice, item));
    EXPECT_EQ(TelnetItemKind::None, item.kind);

    const Bytes second = {TELNET_DO, 24};
    EXPECT_EQ(0u, parser.Parse(second.data(), second.size(), toDevice, item));
    EXPECT_EQ(TelnetItemKind::BrokenSubnegotiation, item.kind);
    EXPECT_EQ(OPTION_COM_PORT, item.option);
    EXPECT_EQ(2u, parser.Parse(second.data(), second.size(), toDevice, item));
    EXPECT_EQ(TelnetItemKind::Negotiation, item.kind);
    EXPECT_EQ(TELNET_DO, item.code);
    EXPECT_EQ(24, item.option);
    EXPECT_TRUE(toDevice.empty());
}

}  // namespace
