#include "virtual_line_win32.h"

#include "line_names.h"
#include "unix_side_win32.h"

namespace {

std::string LinesDir() { return PORT_BROKER_BINARY_DIR "/lines"; }

// Runs tools/virtual-line ACTION on line number and waits until it is done.
bool ChangeVirtualLine(const char* action, int number, DWORD timeoutMs)
{
    return RunUnixCommand(PORT_BROKER_SOURCE_DIR "/tools/virtual-line " + std::string(action) + " " +
                              LinesDir() + " com" + std::to_string(number),
                          timeoutMs);
}

}  // namespace

bool StopVirtualLine(int number, DWORD timeoutMs)
{
    return ChangeVirtualLine("stop", number, timeoutMs);
}

bool StartVirtualLine(int number, DWORD timeoutMs)
{
    return ChangeVirtualLine("start", number, timeoutMs);
}

bool VirtualLineEndsExist(int number)
{
    // Windows takes "comN" and "comN.dev" for the serial device itself, so
    // the ends are looked for in a listing of their folder, not by name.
    const std::string port = "com" + std::to_string(number);
    const std::string device = port + ".dev";
    WIN32_FIND_DATAA entry;
    const HANDLE find = FindFirstFileA((WindowsPathOf(LinesDir()) + "\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool portFound = false;
    bool deviceFound = false;
    do {
        portFound = portFound || port == entry.cFileName;
        deviceFound = deviceFound || device == entry.cFileName;
    } while (FindNextFileA(find, &entry));
    FindClose(find);
    return portFound && deviceFound;
}
