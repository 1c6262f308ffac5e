// A file that another process appends to while it is read, as the broker
// appends its log to the file StartBroker hands it.
#pragma once

#include <cstdint>
#include <string>

// The file's size now; 0 while it does not exist.
uint64_t FileEnd(const std::string& path);

// Reads the file from offset at to its present end and moves at past what it
// read. False, with GetLastError() set, when the file cannot be opened or read.
bool ReadFileFrom(const std::string& path, uint64_t& at, std::string& text);
