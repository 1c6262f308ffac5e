// A port's number, as the broker and the programs that start one reckon it
// from the port's name. Portable.
#pragma once

#include <cstdint>
#include <string>

// The port number from the last two characters of the name: "COM12" gives 12,
// the device path "\\.\COM7" gives 7. A one-character name gives its digit
// value, an empty one 0. Names the shared block and goes out in replies; two
// names with one number ("COM1", "\\.\COM101") share it.
int32_t PortNumberFromName(const std::string& name);
