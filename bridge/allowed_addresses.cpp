#include "allowed_addresses.h"

#include "number_text.h"

#include <algorithm>

namespace {

using Bytes = std::array<uint8_t, 16>;

// Decimal digits, at most most, without a leading zero: "010" is 8 to
// some readers and 10 to others.
bool ParseDecimal(const std::string& text, uint32_t most, uint32_t& value)
{
    if (text.empty() || text.size() > 3 || (text.size() > 1 && text[0] == '0')) {
        return false;
    }
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    return value <= most;
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    for (size_t start = 0;;) {
        const size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos) {
            return parts;
        }
        start = end + 1;
    }
}

bool ParseIpv4(const std::string& text, std::vector<uint8_t>& bytes)
{
    const std::vector<std::string> parts = Split(text, '.');
    if (parts.size() != 4) {
        return false;
    }
    for (const std::string& part : parts) {
        uint32_t value = 0;
        if (!ParseDecimal(part, 255, value)) {
            return false;
        }
        bytes.push_back(static_cast<uint8_t>(value));
    }
    return true;
}

// Groups of up to four hex digits between colons, appended to bytes; none
// for empty text. With dottedEnd the last may be an IPv4 address, which
// stands for two.
bool ParseGroups(const std::string& text, bool dottedEnd, std::vector<uint8_t>& bytes)
{
    if (text.empty()) {
        return true;
    }
    const std::vector<std::string> groups = Split(text, ':');
    for (size_t i = 0; i < groups.size(); ++i) {
        const std::string& group = groups[i];
        if (dottedEnd && i + 1 == groups.size() && group.find('.') != std::string::npos) {
            return ParseIpv4(group, bytes);
        }
        if (group.empty() || group.size() > 4) {
            return false;
        }
        uint32_t value = 0;
        for (const char c : group) {
            const int digit = HexDigitValue(c);
            if (digit < 0) {
                return false;
            }
            value = value * 16 + static_cast<uint32_t>(digit);
        }
        bytes.push_back(static_cast<uint8_t>(value >> 8));
        bytes.push_back(static_cast<uint8_t>(value));
    }
    return true;
}

bool ParseIpv6(const std::string& text, std::vector<uint8_t>& bytes)
{
    const size_t gap = text.find("::");
    if (gap == std::string::npos) {
        return ParseGroups(text, true, bytes) && bytes.size() == 16;
    }
    std::vector<uint8_t> tail;
    // "::" stands for one group of zeros at least, and comes once: twice
    // would not say how many each stands for.
    if (text.find("::", gap + 1) != std::string::npos || !ParseGroups(text.substr(0, gap), false, bytes) ||
        !ParseGroups(text.substr(gap + 2), true, tail) || bytes.size() + tail.size() > 14) {
        return false;
    }
    bytes.resize(16 - tail.size(), 0);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return true;
}

// The first bits bits of bytes, the rest 0.
Bytes Prefix(const Bytes& bytes, unsigned bits)
{
    Bytes prefix = {};
    for (size_t i = 0; i < prefix.size() && bits > 0; ++i) {
        const unsigned taken = std::min(bits, 8u);
        prefix[i] = static_cast<uint8_t>(bytes[i] & (0xFF << (8 - taken)));
        bits -= taken;
    }
    return prefix;
}

}  // namespace

bool ParseAddressBlock(const std::string& text, AddressBlock& block)
{
    const size_t slash = text.find('/');
    const std::string address = text.substr(0, slash);
    const bool v6 = address.find(':') != std::string::npos;
    std::vector<uint8_t> bytes;
    if (!(v6 ? ParseIpv6(address, bytes) : ParseIpv4(address, bytes))) {
        return false;
    }
    uint32_t bits = v6 ? 128 : 32;
    if (slash != std::string::npos && !ParseDecimal(text.substr(slash + 1), bits, bits)) {
        return false;
    }
    AddressBlock parsed;
    parsed.first.v6 = v6;
    std::copy(bytes.begin(), bytes.end(), parsed.first.bytes.begin());
    parsed.bits = bits;
    parsed.text = text;
    if (Prefix(parsed.first.bytes, bits) != parsed.first.bytes) {
        return false;
    }
    block = parsed;
    return true;
}

bool IsAllowed(const std::vector<AddressBlock>& allowed, const IpAddress& peer)
{
    if (allowed.empty()) {
        return true;
    }
    return std::any_of(allowed.begin(), allowed.end(), [&peer](const AddressBlock& block) {
        return block.first.v6 == peer.v6 && Prefix(peer.bytes, block.bits) == block.first.bytes;
    });
}
