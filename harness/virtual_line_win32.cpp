#include "virtual_line_win32.h"

#include "child_process_win32.h"
#include "line_names.h"

namespace {

std::string LinesDir() { return PORT_BROKER_BINARY_DIR "/lines"; }

// Runs tools/virtual-line ACTION on line number and waits until it is done;
// Windows takes any "comN.*" for the device itself, so the script leaves a
// marker of another name behind.
bool ChangeVirtualLine(const char* action, int number, DWORD timeoutMs)
{
    const std::string done = LinesDir() + "/line-" + std::to_string(number) + "-" + action;
    DeleteFileA(WindowsPathOf(done).c_str());
    if (!StartUnixCommand(PORT_BROKER_SOURCE_DIR "/tools/virtual-line " + std::string(action) + " " +
                          LinesDir() + " com" + std::to_string(number) + " && touch " + done)) {
        return false;
    }
    const DWORD start = GetTickCount();
    while (!UnixPathExists(done)) {
        if (GetTickCount() - start >= timeoutMs) {
            return false;
        }
        Sleep(20);
    }
    return true;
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
