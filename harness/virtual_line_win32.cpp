#include "virtual_line_win32.h"

#include "child_process_win32.h"
#include "line_names.h"

namespace {

std::string LinesDir() { return PORT_BROKER_BINARY_DIR "/lines"; }

std::string PortEnd(int number) { return LinesDir() + "/com" + std::to_string(number); }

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
    return UnixPathExists(PortEnd(number)) && UnixPathExists(PortEnd(number) + ".dev");
}
