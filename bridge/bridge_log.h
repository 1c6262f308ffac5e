// The bridge's log: one line per event on standard output, each starting
// "broker_bridge: " as broker_cli's messages do. Portable.
#pragma once

#include <cstdint>
#include <string>

void LogLine(const std::string& text);

// Why the bridge stops, on standard error in the same form, after every log
// line before it.
void ErrorLine(const std::string& text);

// "1 byte", "2 bytes"; "1 connection", "2 connections".
std::string CountOf(uint64_t count, const std::string& noun);
std::string ByteCount(uint64_t count);
