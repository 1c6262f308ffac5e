// Numbers as people type them on a command line, read the same way by every
// program of the project. Portable.
#pragma once

#include <cstdint>
#include <string>

// The value of one hexadecimal digit, or -1.
int HexDigitValue(char c);

// A whole decimal number, or hexadecimal after 0x, that fits 32 bits.
bool ParseNumber(const std::string& text, uint32_t& value);

// A number read as ParseNumber reads it that lies in least..most, stored into
// number, which must hold every value of that range; false, changing
// nothing, otherwise.
template <typename Number>
bool ParseNumberIn(const std::string& text, uint32_t least, uint32_t most, Number& number)
{
    uint32_t value = 0;
    if (!ParseNumber(text, value) || value < least || value > most) {
        return false;
    }
    number = static_cast<Number>(value);
    return true;
}

// A tag, 0 to 255, written as ParseNumber reads it.
bool ParseTag(const std::string& text, uint8_t& tag);

// A thread id, never 0 (no thread has it); a port number, 0 to 65535. Both
// written as ParseNumber reads them; false, changing nothing, otherwise.
bool ParseThreadId(const std::string& text, uint32_t& thread);
bool ParsePortNumber(const std::string& text, int32_t& port);
