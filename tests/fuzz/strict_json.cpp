#include "strict_json.h"

#include <cstdint>
#include <vector>

namespace {

void AppendUtf8(uint32_t codePoint, std::string& out)
{
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | codePoint >> 6);
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | codePoint >> 12);
        out += static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | codePoint >> 18);
        out += static_cast<char>(0x80 | (codePoint >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

class StrictReader {
public:
    StrictReader(const std::string& text, JsonWatcher* watcher, size_t maxDepth)
        : text_(text), watcher_(watcher), keys_(maxDepth)
    {
    }

    bool Document(std::string& error)
    {
        SkipSpace();
        if (!Value(std::string(), 0)) {
            error = error_ + " at byte " + std::to_string(pos_);
            return false;
        }
        SkipSpace();
        if (pos_ != text_.size()) {
            error = "text after the value at byte " + std::to_string(pos_);
            return false;
        }
        return true;
    }

private:
    bool Fail(const char* what)
    {
        error_ = what;
        return false;
    }

    bool AtEnd() const { return pos_ >= text_.size(); }
    char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }

    // RFC 8259's four: space, tab, line feed, carriage return.
    void SkipSpace()
    {
        while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')) {
            ++pos_;
        }
    }

    bool Literal(const char* word)
    {
        for (; *word != '\0'; ++word, ++pos_) {
            if (Peek() != *word) {
                return Fail("not a value");
            }
        }
        return true;
    }

    bool Value(const std::string& key, size_t depth)
    {
        switch (Peek()) {
        case '{':
            return Container(key, depth, '}');
        case '[':
            return Container(key, depth, ']');
        case '"': {
            std::string value;
            if (!String(value)) {
                return false;
            }
            if (watcher_ != nullptr) {
                watcher_->String(key, value);
            }
            return true;
        }
        case 't':
            return Literal("true");
        case 'f':
            return Literal("false");
        case 'n':
            return Literal("null");
        default:
            return Number();
        }
    }

    // The key of an object's member, which no other member of it has; keys
    // holds the object's keys so far.
    bool Key(std::vector<std::string>& keys)
    {
        if (Peek() != '"') {
            return Fail("an object's key is not a string");
        }
        std::string key;
        if (!String(key)) {
            return false;
        }
        for (const std::string& other : keys) {
            if (other == key) {
                return Fail("a key twice in one object");
            }
        }
        keys.push_back(key);
        SkipSpace();
        if (Peek() != ':') {
            return Fail("no colon after a key");
        }
        ++pos_;
        SkipSpace();
        return true;
    }

    // An object (close '}') or an array (close ']'): the opening bracket at
    // pos_. Each depth's keys are kept in one list, so the objects of a long
    // array need no list of their own.
    bool Container(const std::string& key, size_t depth, char close)
    {
        if (depth >= keys_.size()) {
            return Fail("nested too deep");
        }
        std::vector<std::string>& keys = keys_[depth];
        keys.clear();
        ++pos_;
        SkipSpace();
        size_t items = 0;
        if (Peek() != close) {
            for (;;) {
                if (close == '}' && !Key(keys)) {
                    return false;
                }
                if (!Value(close == '}' ? keys.back() : std::string(), depth + 1)) {
                    return false;
                }
                ++items;
                SkipSpace();
                if (Peek() == close) {
                    break;
                }
                if (Peek() != ',') {
                    return Fail("neither a comma nor the closing bracket");
                }
                ++pos_;
                SkipSpace();
            }
        }
        ++pos_;
        if (close == ']' && watcher_ != nullptr) {
            watcher_->ArrayEnd(key, items);
        }
        return true;
    }

    bool Number()
    {
        if (Peek() == '-') {
            ++pos_;
        }
        if (Peek() == '0') {
            ++pos_;
        } else if (Peek() >= '1' && Peek() <= '9') {
            while (IsDigit(Peek())) {
                ++pos_;
            }
        } else {
            return Fail("not a value");
        }
        if (Peek() == '.') {
            ++pos_;
            if (!IsDigit(Peek())) {
                return Fail("no digit after a decimal point");
            }
            while (IsDigit(Peek())) {
                ++pos_;
            }
        }
        if (Peek() == 'e' || Peek() == 'E') {
            ++pos_;
            if (Peek() == '+' || Peek() == '-') {
                ++pos_;
            }
            if (!IsDigit(Peek())) {
                return Fail("no digit in an exponent");
            }
            while (IsDigit(Peek())) {
                ++pos_;
            }
        }
        return true;
    }

    bool Hex4(uint32_t& value)
    {
        value = 0;
        for (int i = 0; i < 4; ++i, ++pos_) {
            const char c = Peek();
            uint32_t digit = 0;
            if (IsDigit(c)) {
                digit = static_cast<uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                digit = static_cast<uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                digit = static_cast<uint32_t>(c - 'A' + 10);
            } else {
                return Fail("a \\u escape without four hex digits");
            }
            value = value << 4 | digit;
        }
        return true;
    }

    // After the backslash: one escape, a surrogate pair as one.
    bool Escape(std::string& out)
    {
        const char c = Peek();
        ++pos_;
        switch (c) {
        case '"': out += '"'; return true;
        case '\\': out += '\\'; return true;
        case '/': out += '/'; return true;
        case 'b': out += '\b'; return true;
        case 'f': out += '\f'; return true;
        case 'n': out += '\n'; return true;
        case 'r': out += '\r'; return true;
        case 't': out += '\t'; return true;
        case 'u': break;
        default: return Fail("an unknown escape");
        }
        uint32_t unit = 0;
        if (!Hex4(unit)) {
            return false;
        }
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return Fail("a low surrogate without a high one");
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            uint32_t low = 0;
            if (Peek() != '\\' || text_.compare(pos_, 2, "\\u") != 0) {
                return Fail("a high surrogate without a low one");
            }
            pos_ += 2;
            if (!Hex4(low)) {
                return false;
            }
            if (low < 0xDC00 || low > 0xDFFF) {
                return Fail("a high surrogate without a low one");
            }
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        AppendUtf8(unit, out);
        return true;
    }

    // One UTF-8 sequence as it stands in the text, shortest form only, no
    // surrogates, nothing past U+10FFFF.
    bool Utf8(std::string& out)
    {
        const uint8_t lead = static_cast<uint8_t>(Peek());
        size_t length = 0;
        uint32_t codePoint = 0;
        uint32_t least = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, codePoint = lead & 0x1Fu, least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, codePoint = lead & 0x0Fu, least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, codePoint = lead & 0x07u, least = 0x10000;
        } else {
            return Fail("a byte that begins no UTF-8 sequence");
        }
        const size_t start = pos_;
        for (size_t i = 1; i < length; ++i) {
            const uint8_t next = static_cast<uint8_t>(start + i < text_.size() ? text_[start + i] : 0);
            if ((next & 0xC0) != 0x80) {
                return Fail("a UTF-8 sequence cut short");
            }
            codePoint = codePoint << 6 | (next & 0x3Fu);
        }
        if (codePoint < least || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
            return Fail("a UTF-8 sequence of no character");
        }
        out.append(text_, start, length);
        pos_ = start + length;
        return true;
    }

    // The opening quote at pos_.
    bool String(std::string& out)
    {
        ++pos_;
        for (;;) {
            if (AtEnd()) {
                return Fail("a string without its closing quote");
            }
            const uint8_t c = static_cast<uint8_t>(Peek());
            if (c == '"') {
                ++pos_;
                return true;
            }
            if (c < 0x20) {
                return Fail("a control character in a string");
            }
            if (c == '\\') {
                ++pos_;
                if (!Escape(out)) {
                    return false;
                }
            } else if (c >= 0x80) {
                if (!Utf8(out)) {
                    return false;
                }
            } else {
                out += static_cast<char>(c);
                ++pos_;
            }
        }
    }

    const std::string& text_;
    JsonWatcher* const watcher_;
    std::vector<std::vector<std::string>> keys_;  // a list a depth
    size_t pos_ = 0;
    std::string error_;
};

}  // namespace

bool CheckStrictJson(const std::string& text, std::string& error, JsonWatcher* watcher, size_t maxDepth)
{
    return StrictReader(text, watcher, maxDepth).Document(error);
}

std::string Latin1AsUtf8(const std::string& bytes)
{
    std::string out;
    for (const char c : bytes) {
        AppendUtf8(static_cast<uint8_t>(c), out);
    }
    return out;
}
