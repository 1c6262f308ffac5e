// Bytes to send as people type them on broker_cli's command line: hex, or
// text with escapes. Portable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Pairs of hex digits, optionally separated by spaces, colons, commas or
// dashes, each pair optionally written 0x..: "48 65 6C", "48656c", "0x48,0x65".
bool ParseHexBytes(const std::string& text, std::vector<uint8_t>& bytes, std::string& error);

// Text with the escapes \r \n \t \0 \\ and \xHH (two hex digits).
bool ParseEscapedText(const std::string& text, std::vector<uint8_t>& bytes, std::string& error);
