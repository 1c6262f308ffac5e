// Which clients the bridge lets in (--allow): address blocks as people write
// them, and whether a peer's address lies in one. Portable, so that every
// form is tested without Windows.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// An IPv4 or IPv6 address as numbers, in network order.
struct IpAddress {
    bool v6 = false;
    std::array<uint8_t, 16> bytes = {};  // an IPv4 address in the first four
};

// The addresses whose first bits are those of first.
struct AddressBlock {
    IpAddress first;    // its bits after the prefix are all 0
    unsigned bits = 0;  // 0 to 32 for IPv4, 0 to 128 for IPv6
    std::string text;   // as written, for the log
};

// ADDRESS or ADDRESS/BITS: "192.168.1.0/24", "10.0.0.7" (that one address),
// "fd00::/8", "::1". IPv4 in four decimal parts without leading zeros (which
// some readers take for octal); IPv6 in its usual forms, "::" and a dotted
// IPv4 end included, without brackets or a zone. BITS in decimal. False for
// anything else, for BITS beyond the address's size, and for an address with
// a bit set after its prefix: 192.168.1.5/24 could mean the one machine or
// its whole network, and a guess either way lets in whom the user did not mean.
bool ParseAddressBlock(const std::string& text, AddressBlock& block);

// Whether peer may connect: when allowed is empty (no --allow), always;
// otherwise when a block of its family holds it. An IPv4 peer is matched by
// IPv4 blocks only and an IPv6 peer by IPv6 ones, an IPv4-mapped IPv6 address
// (::ffff:10.0.0.7) included: the listener's IPv6 sockets take IPv6 peers
// only (IPV6_V6ONLY, on by default on Windows and under wine), so an IPv4
// client never arrives in that form.
bool IsAllowed(const std::vector<AddressBlock>& allowed, const IpAddress& peer);
