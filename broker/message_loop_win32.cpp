#include "message_loop_win32.h"

#include "broker_platform.h"
#include "port_poll.h"
#include "wake_backoff.h"

#include <windows.h>

#include <cstdio>

namespace {

// Handles one message and polls after it unless it ends the broker; false
// when the broker is to end.
bool Serve(MSG& msg, const BrokerSettings& settings, SerialLink& link)
{
    // The protocol is 32 bits wide whatever the pointer size.
    const BrokerMessage request = {msg.message, static_cast<uint32_t>(msg.wParam),
                                   static_cast<uint32_t>(msg.lParam)};
    const MessageOutcome outcome = HandleMessage(request, settings, link);
    if (outcome == MessageOutcome::End) {
        return false;
    }
    if (outcome == MessageOutcome::Dispatch) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    PollPort(link);
    return true;
}

// What a settling of the arrival watch told of it goes into the back-off; a
// failure has the keeper look whether the line is still there.
void Note(PushLink& link, WakeBackoff& backoff, LineKeeper& keeper)
{
    switch (link.TakeNews()) {
    case WatchNews::Byte:
        backoff.Succeeded();
        break;
    case WatchNews::Failed:
        backoff.Failed(GetTickCount());
        keeper.CheckLine();
        break;
    case WatchNews::None:
        break;
    }
}

// Arms the arrival watch unless it is armed or a back-off step holds it back;
// true when it is armed afterwards. A failure has the keeper look whether the
// line is still there.
bool ArmUnlessHeldBack(PushLink& link, WakeBackoff& backoff, LineKeeper& keeper)
{
    if (link.Armed()) {
        return true;
    }
    const DWORD now = GetTickCount();
    if (!backoff.MayTry(now)) {
        return false;
    }
    if (link.Arm()) {
        return true;
    }
    backoff.Failed(now);
    keeper.CheckLine();
    return false;
}

// While the line is down: serves messages (a send writes nothing) and tries
// the port again when the keeper's back-off says; false when the broker is to end.
bool ServeWhileDown(const BrokerSettings& settings, LineKeeper& keeper, WakeBackoff& backoff)
{
    FlushLog();
    MsgWaitForMultipleObjectsEx(0, NULL, keeper.RemainingMs(), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    MSG msg;
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT || !Serve(msg, settings, keeper)) {
            return false;
        }
    }
    if (keeper.TryReopen()) {
        backoff.Succeeded();  // a new port: its watch starts afresh
    }
    return true;
}

}  // namespace

void ServeMessages(const BrokerSettings& settings, SerialLink& link)
{
    MSG msg;
    for (;;) {
        FlushLog();
        const BOOL result = GetMessageA(&msg, NULL, 0, 0);
        if (result == 0) {
            return;
        }
        if (result == -1) {
            std::printf("Error of GetMessage\r\n");
            PollPort(link);
        } else if (!Serve(msg, settings, link)) {
            return;
        }
    }
}

void ServePushed(const BrokerSettings& settings, PushLink& link, const ArrivalWatchPort& watch,
                 LineKeeper& keeper)
{
    WakeBackoff backoff;
    MSG msg;
    int32_t lastPolled = 0;
    for (;;) {
        if (!keeper.Up()) {
            lastPolled = 0;
            if (!ServeWhileDown(settings, keeper, backoff)) {
                return;
            }
            continue;
        }
        const bool readOn = link.ReadOn(lastPolled);
        lastPolled = 0;
        bool portWoke = false;
        if (!readOn) {
            const bool armed = ArmUnlessHeldBack(link, backoff, keeper);
            FlushLog();
            HANDLE event = armed ? watch.Event() : NULL;
            const DWORD woke = MsgWaitForMultipleObjectsEx(
                armed ? 1 : 0, armed ? &event : NULL,
                armed ? INFINITE : backoff.RemainingMs(GetTickCount()), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
            portWoke = armed && woke == WAIT_OBJECT_0;
        }
        // Woken by the port, the broker reads before it looks at its queue:
        // the wait has said what woke it, and the burst goes to the clients
        // without a request to the system in front of it. The queue is
        // looked at after every poll all the same, so a port that keeps
        // waking the broker cannot keep a message waiting.
        if (portWoke) {
            link.WatchEnded();
            lastPolled = PollPort(keeper);
            Note(link, backoff, keeper);
        }
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT || !Serve(msg, settings, keeper)) {
                return;
            }
            Note(link, backoff, keeper);
        }
        if (readOn && keeper.Up()) {
            lastPolled = PollPort(keeper);
            Note(link, backoff, keeper);
        }
    }
}
