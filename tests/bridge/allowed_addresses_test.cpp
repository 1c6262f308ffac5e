#include "allowed_addresses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ParseAddressBlock, ReadsIpv4AndIpv6InTheirUsualForms)
{
    struct Case {
        const char* text;
        bool v6;
        std::vector<uint8_t> bytes;  // the leading ones; the rest 0
        unsigned bits;
    };
    const Case cases[] = {
        {"10.0.0.7", false, {10, 0, 0, 7}, 32},
        {"192.168.1.0/24", false, {192, 168, 1, 0}, 24},
        {"10.0.0.0/9", false, {10}, 9},
        {"255.255.255.255/32", false, {255, 255, 255, 255}, 32},
        {"0.0.0.0/0", false, {}, 0},
        {"::", true, {}, 128},
        {"::/0", true, {}, 0},
        {"::1", true, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 128},
        {"fd00::/8", true, {0xfd}, 8},
        {"fe80::/10", true, {0xfe, 0x80}, 10},
        {"2001:DB8:0:0:1::/80", true, {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 1}, 80},
        {"1:2:3:4:5:6:7:8", true, {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8}, 128},
        // "::" standing for a single group of zeros, at either end.
        {"1:2:3:4:5:6:7::", true, {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 0}, 128},
        {"::2:3:4:5:6:7:8", true, {0, 0, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8}, 128},
        {"a:b::c:d/128", true, {0, 0xa, 0, 0xb, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xc, 0, 0xd}, 128},
        // An IPv4 address as the last two groups.
        {"::ffff:10.0.0.7", true, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 10, 0, 0, 7}, 128},
        {"0:0:0:0:0:0:1.2.3.4", true, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4}, 128},
    };
    for (const Case& c : cases) {
        AddressBlock block;
        ASSERT_TRUE(ParseAddressBlock(c.text, block)) << c.text;
        std::array<uint8_t, 16> expected = {};
        std::copy(c.bytes.begin(), c.bytes.end(), expected.begin());
        EXPECT_EQ(c.v6, block.first.v6) << c.text;
        EXPECT_EQ(expected, block.first.bytes) << c.text;
        EXPECT_EQ(c.bits, block.bits) << c.text;
        EXPECT_EQ(c.text, block.text);
    }
}

TEST(ParseAddressBlock, RefusesWhatDoesNotNameOneBlockAndLeavesTheBlockAlone)
{
    const char* const cases[] = {
        "", "/24", "localhost", "a.b.c.d", "10.0.0.7 ",
        // Four decimal parts, each 0 to 255, without leading zeros.
        "10.0.0", "10.0.0.7.1", "10..0.7", "10.0.0.256", "10.0.0.07", "0x0a.0.0.7", "10.0.0.-7",
        // Bits: decimal, within the address's size.
        "10.0.0.7/", "10.0.0.7/33", "10.0.0.0/08", "10.0.0.0/0x8", "10.0.0.0/+8", "10.0.0.0/8/8",
        "::/129", "::/1000",
        // A bit set after the prefix.
        "192.168.1.5/24", "10.128.0.0/8", "0.0.0.1/0", "::1/127", "fd00::1/8", "::ffff:10.0.0.7/96",
        // IPv6: eight groups, or fewer around one "::".
        "1:2:3:4:5:6:7", "1:2:3:4:5:6:7:8:9", "1:2:3:4:5:6:7:8::", "::1:2:3:4:5:6:7:8", "1::2::3",
        ":::", "1:::2", ":1::", "::1:", "1:2:3:4:5:6:7:", "12345::", "g::", "::-1",
        // A dotted end, and only there.
        "1.2.3.4::", "::1.2.3.4:5", "::ffff:10.0.0", "::ffff:10.0.0.256", "1:2:3:4:5:6:7:1.2.3.4",
        // Brackets and zones belong to other texts.
        "[::1]", "fe80::1%1",
    };
    for (const char* text : cases) {
        AddressBlock block;
        block.bits = 99;
        EXPECT_FALSE(ParseAddressBlock(text, block)) << text;
        EXPECT_EQ(99u, block.bits) << text;
    }
}

IpAddress Peer(const std::string& text)
{
    AddressBlock block;
    EXPECT_TRUE(ParseAddressBlock(text, block)) << text;
    return block.first;
}

TEST(IsAllowed, LetsInThePeersOfTheBlocksGivenOrEveryPeerWithoutAny)
{
    struct Case {
        std::vector<const char*> blocks;
        const char* peer;
        bool allowed;
    };
    const Case cases[] = {
        {{}, "203.0.113.9", true},
        {{}, "2001:db8::9", true},
        // One address: only that one, loopback no different.
        {{"127.0.0.3"}, "127.0.0.3", true},
        {{"127.0.0.3"}, "127.0.0.4", false},
        {{"127.0.0.3"}, "127.0.0.1", false},
        {{"127.0.0.3"}, "::1", false},
        // A network, its edges, on a byte's boundary and within a byte.
        {{"192.168.1.0/24"}, "192.168.1.0", true},
        {{"192.168.1.0/24"}, "192.168.1.255", true},
        {{"192.168.1.0/24"}, "192.168.0.255", false},
        {{"192.168.1.0/24"}, "192.168.2.0", false},
        {{"10.0.0.0/9"}, "10.127.255.255", true},
        {{"10.0.0.0/9"}, "10.128.0.0", false},
        {{"0.0.0.0/31"}, "0.0.0.1", true},
        {{"0.0.0.0/31"}, "0.0.0.2", false},
        // /0 is every address of its family, and none of the other.
        {{"0.0.0.0/0"}, "255.255.255.255", true},
        {{"0.0.0.0/0"}, "::", false},
        {{"::/0"}, "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", true},
        {{"::/0"}, "0.0.0.0", false},
        {{"::1"}, "::1", true},
        {{"::1"}, "::2", false},
        {{"2001:db8::/127"}, "2001:db8::1", true},
        {{"2001:db8::/127"}, "2001:db8::2", false},
        {{"fe80::/10"}, "febf:ffff::1", true},
        {{"fe80::/10"}, "fec0::1", false},
        // An IPv4-mapped peer is an IPv6 peer: IPv4 blocks do not hold it.
        {{"10.0.0.7"}, "::ffff:10.0.0.7", false},
        {{"::ffff:10.0.0.7"}, "::ffff:10.0.0.7", true},
        {{"::ffff:10.0.0.7"}, "10.0.0.7", false},
        // Several: any of them.
        {{"10.0.0.7", "fd00::/8", "192.168.1.0/24"}, "fd12::1", true},
        {{"10.0.0.7", "fd00::/8", "192.168.1.0/24"}, "192.168.1.20", true},
        {{"10.0.0.7", "fd00::/8", "192.168.1.0/24"}, "10.0.0.8", false},
        {{"10.0.0.7", "fd00::/8", "192.168.1.0/24"}, "fe00::1", false},
    };
    for (const Case& c : cases) {
        std::vector<AddressBlock> blocks;
        std::string named;
        for (const char* text : c.blocks) {
            blocks.emplace_back();
            ASSERT_TRUE(ParseAddressBlock(text, blocks.back())) << text;
            named += std::string(" ") + text;
        }
        EXPECT_EQ(c.allowed, IsAllowed(blocks, Peer(c.peer))) << c.peer << " by" << named;
    }
}

}  // namespace
