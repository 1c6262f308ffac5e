#include "stop_request_win32.h"

#include "owned_handle_win32.h"

namespace {

OwnedHandle g_stopRequested;

BOOL WINAPI OnConsoleControl(DWORD event)
{
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        SetEvent(g_stopRequested.Get());
        return TRUE;
    }
    return FALSE;
}

}  // namespace

HANDLE StopRequestEvent()
{
    if (!g_stopRequested) {
        g_stopRequested.Reset(CreateEventA(NULL, TRUE, FALSE, NULL));
        if (g_stopRequested) {
            SetConsoleCtrlHandler(OnConsoleControl, TRUE);
        }
    }
    return g_stopRequested.Get();
}
