#include "byte_text.h"

#include "number_text.h"

namespace {

// The byte written as two hex digits at text[at], or -1.
int HexPair(const std::string& text, size_t at)
{
    const int high = at < text.size() ? HexDigitValue(text[at]) : -1;
    const int low = at + 1 < text.size() ? HexDigitValue(text[at + 1]) : -1;
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// Nothing to send is no command: says so with none.
bool AnyGiven(const std::vector<uint8_t>& bytes, const char* none, std::string& error)
{
    if (bytes.empty()) {
        error = none;
        return false;
    }
    return true;
}

}  // namespace

bool ParseHexBytes(const std::string& text, std::vector<uint8_t>& bytes, std::string& error)
{
    bytes.clear();
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == ' ' || c == ':' || c == ',' || c == '-' || c == '\t') {
            ++i;
            continue;
        }
        if (c == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
            i += 2;
        }
        const int byte = HexPair(text, i);
        if (byte < 0) {
            error = "not hex bytes (two digits each) at position " + std::to_string(i + 1) + ": " + text;
            return false;
        }
        bytes.push_back(static_cast<uint8_t>(byte));
        i += 2;
    }
    return AnyGiven(bytes, "no hex bytes given", error);
}

bool ParseEscapedText(const std::string& text, std::vector<uint8_t>& bytes, std::string& error)
{
    bytes.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            bytes.push_back(static_cast<uint8_t>(text[i]));
            continue;
        }
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        static const char plain[] = {'r', '\r', 'n', '\n', 't', '\t', '0', '\0', '\\', '\\'};
        bool known = false;
        for (size_t k = 0; k < sizeof plain; k += 2) {
            if (next == plain[k]) {
                bytes.push_back(static_cast<uint8_t>(plain[k + 1]));
                known = true;
            }
        }
        if (known) {
            ++i;
            continue;
        }
        const int byte = next == 'x' ? HexPair(text, i + 2) : -1;
        if (byte < 0) {
            error = "unknown escape at position " + std::to_string(i + 1) + " (use \\r \\n \\t \\0 \\\\ \\xHH)";
            return false;
        }
        bytes.push_back(static_cast<uint8_t>(byte));
        i += 3;
    }
    return AnyGiven(bytes, "no text given", error);
}
