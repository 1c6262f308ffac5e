#include "client_platform_win32.h"

#include "owned_handle_win32.h"

#include <windows.h>

namespace {

typedef HANDLE(WINAPI* OpenThreadFunction)(DWORD, BOOL, DWORD);

HMODULE g_kernel32 = NULL;
OpenThreadFunction g_openThreadEntry = NULL;

const DWORD LIVENESS_WAIT_MS = 200;

void Win32Sleep(uint32_t milliseconds) { Sleep(milliseconds); }

}  // namespace

bool LoadOpenThreadEntry()
{
    g_kernel32 = LoadLibraryA("KERNEL32.DLL");
    if (g_kernel32 == NULL) {
        return false;
    }
    // GetProcAddress hands back a generic FARPROC; the cast names its real type.
    g_openThreadEntry = reinterpret_cast<OpenThreadFunction>(
        reinterpret_cast<void*>(GetProcAddress(g_kernel32, "OpenThread")));
    return g_openThreadEntry != NULL;
}

void ReleaseOpenThreadEntry()
{
    if (g_kernel32 != NULL) {
        FreeLibrary(g_kernel32);
        g_kernel32 = NULL;
        g_openThreadEntry = NULL;
    }
}

bool Win32ThreadAlive(uint32_t threadId)
{
    if (g_openThreadEntry == NULL) {
        return false;
    }
    const OwnedHandle thread(g_openThreadEntry(SYNCHRONIZE, FALSE, threadId));
    if (!thread) {
        return false;
    }
    return WaitForSingleObject(thread.Get(), LIVENESS_WAIT_MS) == WAIT_TIMEOUT;
}

bool Win32ThreadEnded(uint32_t threadId)
{
    if (g_openThreadEntry == NULL) {
        return false;
    }
    const HANDLE opened = g_openThreadEntry(SYNCHRONIZE, FALSE, threadId);
    const DWORD openError = GetLastError();
    const OwnedHandle thread(opened);
    if (!thread) {
        return openError == ERROR_INVALID_PARAMETER;
    }
    return WaitForSingleObject(thread.Get(), 0) == WAIT_OBJECT_0;
}

bool Win32PostThreadMessage(uint32_t threadId, uint32_t message, uint32_t wParam,
                            uint32_t lParam, uint32_t& error)
{
    // The protocol is 32-bit: lParam carries a signed 32-bit value on the wire,
    // so widen it as signed for a 64-bit LPARAM.
    const LPARAM wideLParam = static_cast<LPARAM>(static_cast<int32_t>(lParam));
    if (PostThreadMessageA(threadId, message, static_cast<WPARAM>(wParam), wideLParam)) {
        return true;
    }
    error = GetLastError();
    return false;
}

const ClientPlatform& Win32ClientPlatform()
{
    static const ClientPlatform platform = {Win32ThreadAlive, Win32ThreadEnded, Win32PostThreadMessage,
                                             Win32Sleep};
    return platform;
}
