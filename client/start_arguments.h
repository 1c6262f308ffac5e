// What a caller may hand a broker to start with. The port name becomes one
// word of the broker's command line: a name that is empty, holds white space
// or a quote, or looks like an option would change what the broker reads
// ("COM3 4800" setting its rate, "--x" ending it as an unknown option), so
// it is refused before any process starts. Portable.
#pragma once

#include <string>

// False, with the reason in words a caller can show, for a name that cannot
// stand as the broker's port name.
bool CheckStartPortName(const std::string& portName, std::string& why);
