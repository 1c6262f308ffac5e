// Push mode, owned in one place: the push link over the port (push_link.h),
// the keeper of the line (line_keeper.h), the one back-off that paces what
// is tried again (retry_backoff.h), and the line as the status block tells
// it (published_line.h). It decides every turn of the broker's loop; the
// system only waits and hands over messages (PushSystem, on Windows
// message_loop_win32.cpp).
//
// A turn: the wait NextWait asks for; when the port's input ended it, a poll
// before anything else (the wait has said what woke the broker, and the
// burst goes to the clients without a request to the system in front of
// it); every queued message, each followed by a poll, so a port that keeps
// waking the broker cannot keep a message waiting; then the turn's end.
//
// While the line is up the watch is armed and the wait has no time-out, so
// a silent line and an empty queue cost nothing. While a stream keeps bytes
// waiting after each poll, the next turn polls at once instead of arming the
// watch and waiting. A watch that fails is tried again on the back-off, the
// broker meanwhile waiting for messages alone; one that failed has the
// keeper look whether the line is still there. While the line is down the
// broker waits for messages alone, up to the back-off's next attempt to
// open the port again, and a lost line starts the back-off afresh.
#pragma once

#include "line_keeper.h"
#include "message_protocol.h"
#include "published_line.h"
#include "push_link.h"
#include "push_port.h"
#include "retry_backoff.h"

#include <cstdint>
#include <functional>
#include <string>

// What the loop waits for before the turn goes on.
enum class WaitFor {
    PortOrMessage,  // the port's input (the watch's read ending) or a message
    Message,        // a message alone
    Nothing         // no wait: poll at once
};

const uint32_t WAIT_FOREVER = 0xFFFFFFFFu;  // no time-out (INFINITE)

struct PushWait {
    WaitFor waitFor;
    uint32_t timeoutMs;  // the longest wait; WAIT_FOREVER for none
};

// The waits and the queue as push mode's loop uses them.
class PushSystem {
public:
    virtual ~PushSystem() = default;
    // Flushes the log, then waits as asked (never for WaitFor::Nothing);
    // true when the port's input ended the wait.
    virtual bool Wait(const PushWait& wait) = 0;
    // Takes the next queued message without waiting; false when none waits.
    // quit is set for the system's own request to end.
    virtual bool Take(BrokerMessage& message, bool& quit) = 0;
    // Hands the message last taken to the system: a number the broker does not know.
    virtual void Dispatch() = 0;
};

class PushMode {
public:
    // port is the broker's port, open for push mode; it outlives the mode.
    // line takes over the line's publishing from the start-up. tick gives a
    // millisecond tick that may wrap (GetTickCount's); portName goes into
    // the log lines.
    PushMode(PushPort& port, const BrokerSettings& settings, const std::string& portName,
             const PublishedLine& line, std::function<uint32_t()> tick);
    PushMode(const PushMode&) = delete;
    PushMode& operator=(const PushMode&) = delete;

    // One turn of the loop; false when the broker is to end (the system's
    // quit, or a message whose outcome is End).
    bool Turn(PushSystem& system);

    // The turn's steps, in the order Turn takes them.
    PushWait NextWait();
    void PortWoke();
    bool Serve(const BrokerMessage& message, PushSystem& system);
    void TurnEnded();

    bool Up() const { return m_keeper.Up(); }
    const LineStatus& Line() const { return m_line.Status(); }

private:
    enum class TurnKind { Up, ReadOn, Down };

    bool ArmUnlessHeldBack();
    void Note();
    void TryReopen();
    void LineChanged(bool up);

    PushPort& m_port;
    const BrokerSettings m_settings;
    PublishedLine m_line;
    std::function<uint32_t()> m_tick;
    PushLink m_link;
    LineKeeper m_keeper;
    RetryBackoff m_backoff;
    TurnKind m_turn = TurnKind::Up;
    int32_t m_lastPolled = 0;  // bytes the last poll on the port's own account moved
};
