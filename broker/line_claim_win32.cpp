#include "line_claim_win32.h"

#include "broker_protocol.h"
#include "line_claim.h"

#include <windows.h>

#include <cstdio>

namespace {

// Held, never closed: the process's end lets go of it, and a broker killed
// in mid-run leaves it abandoned, which the next one takes over.
HANDLE g_claim = NULL;

LineClaim Claim(int32_t portNumber, DWORD& error)
{
    // Owned at once when it is new; one that exists is owned only once waited for.
    g_claim = CreateMutexA(NULL, TRUE, LineClaimName(portNumber).c_str());
    error = GetLastError();
    if (g_claim == NULL) {
        // Made by a broker of another user or integrity level, which only a
        // broker running there can be holding.
        return error == ERROR_ACCESS_DENIED ? LineClaim::Held : LineClaim::Unknown;
    }
    if (error != ERROR_ALREADY_EXISTS) {
        return LineClaim::Taken;
    }
    switch (WaitForSingleObject(g_claim, 0)) {
    case WAIT_OBJECT_0:
        return LineClaim::Taken;
    case WAIT_ABANDONED:
        return LineClaim::TakenOver;
    case WAIT_TIMEOUT:
        return LineClaim::Held;
    default:
        error = GetLastError();
        return LineClaim::Unknown;
    }
}

}  // namespace

int ClaimPortNumber(const std::string& portName, int32_t portNumber)
{
    DWORD error = 0;
    const LineClaim claim = Claim(portNumber, error);
    if (ClaimLetsBrokerOn(claim)) {
        return 0;
    }
    std::fputs(PortNotOpened(portName, ClaimRefusal(claim, portNumber, error)).c_str(), stdout);
    return EXIT_ANOTHER_BROKER;
}
