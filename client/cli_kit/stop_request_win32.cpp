#include "stop_request_win32.h"

#include "owned_handle_win32.h"

#include <atomic>

namespace {

std::atomic<bool> g_stopRequested(false);
// Made before the handler is set, so that the handler's thread sees it made.
OwnedHandle g_stopEvent;

BOOL WINAPI OnConsoleControl(DWORD event)
{
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        g_stopRequested = true;
        if (g_stopEvent) {
            SetEvent(g_stopEvent.Get());
        }
        return TRUE;
    }
    return FALSE;
}

}  // namespace

void CatchStopRequests()
{
    // Once only: each call would add the handler again.
    static const BOOL caught = SetConsoleCtrlHandler(OnConsoleControl, TRUE);
    (void)caught;
}

bool StopRequested()
{
    return g_stopRequested;
}

HANDLE StopRequestEvent()
{
    if (!g_stopEvent) {
        g_stopEvent.Reset(CreateEventA(NULL, TRUE, FALSE, NULL));
        if (g_stopEvent) {
            CatchStopRequests();
        }
    }
    return g_stopEvent.Get();
}
