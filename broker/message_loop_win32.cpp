#include "message_loop_win32.h"

#include "broker_platform.h"
#include "port_poll.h"

#include <windows.h>

#include <cstdio>

static_assert(WAIT_FOREVER == INFINITE, "push mode's wait without a time-out is the system's");

namespace {

// The protocol is 32 bits wide whatever the pointer size.
BrokerMessage RequestOf(const MSG& msg)
{
    return {msg.message, static_cast<uint32_t>(msg.wParam), static_cast<uint32_t>(msg.lParam)};
}

// Handles one message and polls after it unless it ends the broker; false
// when the broker is to end.
bool Serve(MSG& msg, const BrokerSettings& settings, SerialLink& link)
{
    const MessageOutcome outcome = HandleMessage(RequestOf(msg), settings, link);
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

// Push mode's waits: on the arrival watch's event and the queue, or on the
// queue alone; its messages taken without waiting.
class PushSystemWin32 : public PushSystem {
public:
    explicit PushSystemWin32(const PushPortWin32& port) : m_port(port) {}

    bool Wait(const PushWait& wait) override
    {
        FlushLog();
        const bool onPort = wait.waitFor == WaitFor::PortOrMessage;
        HANDLE event = onPort ? m_port.ArrivalEvent() : NULL;
        const DWORD woke = MsgWaitForMultipleObjectsEx(onPort ? 1 : 0, onPort ? &event : NULL,
                                                       wait.timeoutMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        return onPort && woke == WAIT_OBJECT_0;
    }

    bool Take(BrokerMessage& message, bool& quit) override
    {
        if (!PeekMessageA(&m_msg, NULL, 0, 0, PM_REMOVE)) {
            return false;
        }
        quit = m_msg.message == WM_QUIT;
        message = RequestOf(m_msg);
        return true;
    }

    void Dispatch() override
    {
        TranslateMessage(&m_msg);
        DispatchMessageA(&m_msg);
    }

private:
    const PushPortWin32& m_port;
    MSG m_msg = {};
};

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

void ServePushed(PushMode& mode, const PushPortWin32& port)
{
    PushSystemWin32 system(port);
    while (mode.Turn(system)) {
    }
}
