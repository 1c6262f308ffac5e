// The bare baseline process of the whole-system benchmarks: it answers every
// ping with a pong, thread message to thread message, as cheaply as the
// platform allows, and otherwise sits idle (which makes it the baseline for
// the memory of a wine process that does nothing).
//
//   bench_peer PARENT_THREAD_ID [MARK]
//   bench_peer PARENT_THREAD_ID --woken-by PORT_COM
// It tells the parent thread its own thread id (BENCH_HELLO) and serves until
// BENCH_STOP arrives; any other message it takes and drops, so it can also
// stand as a registered client of a broker. MARK only marks its command line.
//
// With --woken-by it is instead the bare program woken by its port that
// tells another process of each burst, as a push broker tells its clients:
// it holds PORT_COM as a push broker holds its port, and for every burst
// posts BENCH_ARRIVED (lParam: the bytes it read) to the parent thread. It
// takes only the steps it needs: the wait says the read has ended, so its
// result is taken without another look, and the queue is looked at only
// when the wait says a message came.
#include "bench_messages_win32.h"
#include "overlapped_end_win32.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <exception>

namespace {

int ServePings()
{
    MSG msg;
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

int ServeWokenByPort(DWORD parent, OverlappedEnd& port)
{
    uint8_t buffer[4096];
    for (;;) {
        port.Arm();
        HANDLE event = port.Event();
        const DWORD woke = MsgWaitForMultipleObjectsEx(1, &event, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woke == WAIT_OBJECT_0) {
            size_t got = port.Collect(buffer[0]) ? 1 : 0;
            got += port.ReadWaiting(buffer + got, sizeof buffer - got);
            PostThreadMessageA(parent, BENCH_ARRIVED, 0, static_cast<LPARAM>(got));
            continue;
        }
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            if (msg.message == BENCH_STOP) {
                return 0;
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        return 2;
    }
    const DWORD parent = static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10));
    MSG msg;
    PeekMessageA(&msg, NULL, WM_USER, WM_USER, PM_NOREMOVE);  // gives the thread its queue
    if (argc > 3 && std::strcmp(argv[2], "--woken-by") == 0) {
        try {
            OverlappedEnd port(argv[3]);
            if (!PostThreadMessageA(parent, BENCH_HELLO, GetCurrentThreadId(), 0)) {
                return 1;
            }
            return ServeWokenByPort(parent, port);
        } catch (const std::exception&) {
            return 1;  // the parent finds no hello, or no more bursts
        }
    }
    if (!PostThreadMessageA(parent, BENCH_HELLO, GetCurrentThreadId(), 0)) {
        return 1;
    }
    return ServePings();
}
