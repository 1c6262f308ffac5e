// The bare baseline process of the whole-system benchmarks: it answers every
// ping with a pong, thread message to thread message, as cheaply as the
// platform allows, and otherwise sits idle (which makes it the baseline for
// the memory of a wine process that does nothing).
//
//   bench_peer PARENT_THREAD_ID [MARK]
// It tells the parent thread its own thread id (BENCH_HELLO) and serves until
// BENCH_STOP arrives; any other message it takes and drops, so it can also
// stand as a registered client of a broker. MARK only marks its command line.
#include "bench_messages_win32.h"

#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 2) {
        return 2;
    }
    const DWORD parent = static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10));
    MSG msg;
    PeekMessageA(&msg, NULL, WM_USER, WM_USER, PM_NOREMOVE);  // gives the thread its queue
    if (!PostThreadMessageA(parent, BENCH_HELLO, GetCurrentThreadId(), 0)) {
        return 1;
    }
    while (GetMessageA(&msg, NULL, 0, 0) > 0) {
        if (msg.message == BENCH_STOP) {
            break;
        }
        if (msg.message == BENCH_PING) {
            PostThreadMessageA(static_cast<DWORD>(msg.wParam), BENCH_PING, 0, msg.lParam);
        }
    }
    return 0;
}
