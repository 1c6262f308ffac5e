#include "push_mode.h"

#include "port_poll.h"

#include <utility>

PushMode::PushMode(PushPort& port, const BrokerSettings& settings, const std::string& portName,
                   const PublishedLine& line, std::function<uint32_t()> tick)
    : m_port(port),
      m_settings(settings),
      m_line(line),
      m_tick(std::move(tick)),
      m_link(port.Link(), port.Watch()),
      m_keeper(m_link, port, portName, [this](bool up) { LineChanged(up); })
{
}

bool PushMode::Turn(PushSystem& system)
{
    const PushWait wait = NextWait();
    if (wait.waitFor != WaitFor::Nothing && system.Wait(wait) &&
        wait.waitFor == WaitFor::PortOrMessage) {
        PortWoke();
    }
    BrokerMessage message = {};
    bool quit = false;
    while (system.Take(message, quit)) {
        if (quit || !Serve(message, system)) {
            return false;
        }
    }
    TurnEnded();
    return true;
}

PushWait PushMode::NextWait()
{
    if (!m_keeper.Up()) {
        m_turn = TurnKind::Down;
        m_lastPolled = 0;
        return {WaitFor::Message, m_backoff.RemainingMs(m_tick())};
    }
    const bool readOn = m_link.ReadOn(m_lastPolled);
    m_lastPolled = 0;
    if (readOn) {
        m_turn = TurnKind::ReadOn;
        return {WaitFor::Nothing, 0};
    }
    m_turn = TurnKind::Up;
    if (ArmUnlessHeldBack()) {
        return {WaitFor::PortOrMessage, WAIT_FOREVER};
    }
    return {WaitFor::Message, m_backoff.RemainingMs(m_tick())};
}

void PushMode::PortWoke()
{
    m_link.WatchEnded();
    m_lastPolled = PollPort(m_keeper);
    Note();
}

bool PushMode::Serve(const BrokerMessage& message, PushSystem& system)
{
    const MessageOutcome outcome = HandleMessage(message, m_settings, m_keeper);
    if (outcome == MessageOutcome::End) {
        return false;
    }
    if (outcome == MessageOutcome::Dispatch) {
        system.Dispatch();
    }
    PollPort(m_keeper);
    Note();
    return true;
}

void PushMode::TurnEnded()
{
    switch (m_turn) {
    case TurnKind::ReadOn:
        if (m_keeper.Up()) {
            m_lastPolled = PollPort(m_keeper);
            Note();
        }
        break;
    case TurnKind::Down:
        TryReopen();
        break;
    case TurnKind::Up:
        break;
    }
}

// Arms the arrival watch unless it is armed or a back-off step holds it back;
// true when it is armed afterwards. A failure has the keeper look whether the
// line is still there.
bool PushMode::ArmUnlessHeldBack()
{
    if (m_link.Armed()) {
        return true;
    }
    const uint32_t now = m_tick();
    if (!m_backoff.MayTry(now)) {
        return false;
    }
    if (m_link.Arm()) {
        return true;
    }
    m_backoff.Failed(now);
    m_keeper.CheckLine();
    return false;
}

// What a settling of the arrival watch told of it goes into the back-off; a
// failure has the keeper look whether the line is still there. The watch of
// a port already let go tells nothing.
void PushMode::Note()
{
    const WatchNews news = m_link.TakeNews();
    if (!m_keeper.Up()) {
        return;
    }
    switch (news) {
    case WatchNews::Byte:
        m_backoff.Succeeded();
        break;
    case WatchNews::Failed:
        m_backoff.Failed(m_tick());
        m_keeper.CheckLine();
        break;
    case WatchNews::None:
        break;
    }
}

void PushMode::TryReopen()
{
    const uint32_t now = m_tick();
    if (m_backoff.MayTry(now) && !m_keeper.Reopen()) {
        m_backoff.Failed(now);
    }
}

void PushMode::LineChanged(bool up)
{
    // A new port: its watch starts afresh. A lost one is first tried after
    // the back-off's first step: a line that only blinked is back at once,
    // one that is gone costs a try a second.
    m_backoff.Succeeded();
    if (up) {
        m_line.Back(m_port.Taken());
        return;
    }
    m_backoff.Failed(m_tick());
    m_line.Lost();
}
