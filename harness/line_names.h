// The names by which a program under wine reaches the build tree's virtual
// serial lines and its files. tools/wine-run maps COMn to the port end of
// virtual line n and COM(100 + n) to its far end, for the lines 1 to 20, and
// wine's Z: drive is the Unix root. Portable.
#pragma once

#include <string>

const int FIRST_LINE = 1;
const int LAST_LINE = 20;
// The far end of line n is COM(FAR_END_OFFSET + n).
const int FAR_END_OFFSET = 100;

// The device path of COM number: "\\.\COMn", which names every number,
// above COM9 too.
std::string ComPath(int number);

// The device path of the far end of virtual line number.
std::string FarEndComPath(int line);

// A Unix path as a Windows path on wine's Z: drive.
std::string WindowsPathOf(const std::string& unixPath);
