#include "number_text.h"

#include <limits>

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool ParseNumber(const std::string& text, uint32_t& value)
{
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const uint64_t base = hex ? 16 : 10;
    const size_t first = hex ? 2 : 0;
    if (text.size() <= first) {
        return false;
    }
    uint64_t result = 0;
    for (size_t i = first; i < text.size(); ++i) {
        const int digit = HexDigitValue(text[i]);
        if (digit < 0 || static_cast<uint64_t>(digit) >= base) {
            return false;
        }
        result = result * base + static_cast<uint64_t>(digit);
        if (result > std::numeric_limits<uint32_t>::max()) {
            return false;
        }
    }
    value = static_cast<uint32_t>(result);
    return true;
}

bool ParseTag(const std::string& text, uint8_t& tag)
{
    return ParseNumberIn(text, 0, 255, tag);
}

bool ParseThreadId(const std::string& text, uint32_t& thread)
{
    return ParseNumberIn(text, 1, std::numeric_limits<uint32_t>::max(), thread);
}

bool ParsePortNumber(const std::string& text, int32_t& port)
{
    return ParseNumberIn(text, 0, 0xFFFF, port);
}
