#include "bridge_loop_win32.h"

#include "bridge_connection.h"
#include "bridge_log.h"
#include "connections_win32.h"
#include "exit_status.h"
#include "line_watch.h"
#include "owned_handle_win32.h"
#include "reported_line.h"

#include <algorithm>
#include <string>

namespace {

// The longest wait once the queue may hold messages the loop does not take
// (a reply the library gave up on): a wait that woke for any queued message
// would wake at once again and again, so it is blind to them and short.
const DWORD BLIND_WAIT_MS = 10;

// The line as the broker publishes it now, or as every broker that publishes
// nothing serves it.
LineSettings LineOf(const BrokerClient& client)
{
    BrokerLine line;
    return client.Line(line) ? ReportedLine(line) : ReportedLine(client.Broker());
}

BrokerLine PublishedLine(const BrokerClient& client)
{
    BrokerLine line;
    client.Line(line);
    return line;
}

class BridgeLoop {
public:
    BridgeLoop(BrokerClient& client, OwnedSocket listener, const BridgeOptions& options,
               HANDLE stopRequest, const BridgePublishing& publishing)
        : m_client(client),
          m_listener(std::move(listener)),
          m_options(options),
          m_stopRequest(stopRequest),
          m_publishing(publishing),
          m_socketEvent(WSACreateEvent()),
          m_line(LineOf(client)),
          m_lineWatch(PublishedLine(client)),
          m_connections(m_socketEvent.Get(), options, m_line, [this]() { SettleSend(); }),
          m_sendFrom([this](BridgeConnection& connection) { SendFrom(connection); })
    {
    }

    int Run();

private:
    enum class Woke { Sockets, Stop, BrokerEnd, Message, Time };

    int Serve();
    int EndForBroker();
    Woke Wait();
    bool TakeBursts();
    void ServiceSockets();
    // Hands every byte the connection has for the port to the broker in one
    // send, which the library splits into requests; the last request is
    // written while the loop reads on.
    void SendFrom(BridgeConnection& connection);
    // The send handed to the broker last, seen to its end: what it did not
    // write held by its connection, or dropped and logged.
    void SettleSend();
    // SettleSend once its reply is here, never waiting; true when it was.
    bool SettleSendIfAnswered();
    // Ends the pending send on the way out, whatever became of the broker.
    void AbandonSend();
    void SendWritten();
    void SendFailed(const ClientError& error);
    // Held bytes given up, sent again, and their peers read once they have gone.
    void ServeHeld();
    bool TicksNeeded() const { return !m_client.Broker().push && m_connections.Count() > 0; }
    void TickIfDue();
    // Nothing announces that a broker lost its line or took it back: while
    // telnet peers are connected to a broker that publishes its line, the
    // loop looks at it every turn and wakes at least every --tick ms to look.
    // A look is a copy out of the mapped status block, cheap enough for that.
    // Held bytes are given up once the line is down, so while any are held
    // it looks in raw mode too, and tells nobody.
    bool WatchesLine() const
    {
        return m_client.Broker().status && m_connections.Count() > 0 &&
               (!m_options.raw || m_connections.AnyHeld());
    }
    void LookAtLine();

    BrokerClient& m_client;
    OwnedSocket m_listener;
    const BridgeOptions m_options;
    const HANDLE m_stopRequest;
    const BridgePublishing m_publishing;
    OwnedHandle m_socketEvent;  // every socket's network events set it
    LineSettings m_line;        // as the peers were last told it
    LineWatch m_lineWatch;
    Connections m_connections;
    const Connections::SendToPort m_sendFrom;
    bool m_blind = false;
    DWORD m_lastTick = 0;
    // The connection whose bytes the broker is writing while the loop reads
    // on, null when none: a connection is closed only once its sends are
    // settled, so it outlives this.
    BridgeConnection* m_sending = nullptr;
};

int BridgeLoop::Run()
{
    if (!m_socketEvent ||
        WSAEventSelect(m_listener.Get(), m_socketEvent.Get(), FD_ACCEPT) != 0) {
        ErrorLine("cannot wait for connections " + SocketErrorCodeText(WSAGetLastError()));
        return EXIT_OTHER_FAILURE;
    }
    try {
        return Serve();
    } catch (const ClientError& error) {
        if (error.Kind() == ClientErrorKind::BrokerGone) {
            return EndForBroker();
        }
        AbandonSend();
        m_connections.CloseAll(": the bridge failed");
        ErrorLine(error.what());
        return ExitStatusOf(error.Kind());
    }
}

int BridgeLoop::Serve()
{
    bool wokeForMessage = false;
    for (;;) {
        // A wait that woke for a message when neither a send's reply nor a
        // burst was announced found one this loop does not take.
        const bool answered = SettleSendIfAnswered();
        if (!TakeBursts() && !answered && wokeForMessage) {
            m_blind = true;
        }
        m_connections.FlushAll();
        if (m_publishing.area != nullptr) {
            m_connections.Publish(*m_publishing.area, m_publishing.totals);
        }
        const Woke woke = Wait();
        wokeForMessage = woke == Woke::Message;
        if (woke == Woke::Stop) {
            // What the peers sent last still reaches the port, or is counted.
            SettleSend();
            m_connections.CloseAll(": the bridge is stopping");
            LogLine("stopped");
            return EXIT_DONE;
        }
        if (woke == Woke::BrokerEnd) {
            return EndForBroker();
        }
        // Before the sockets, so that a peer accepted now starts from the
        // line as it is, and held bytes are given up for a line that is down.
        LookAtLine();
        ServeHeld();
        if (woke == Woke::Sockets) {
            ServiceSockets();
        }
        TickIfDue();
    }
}

int BridgeLoop::EndForBroker()
{
    AbandonSend();
    // What it announced before it ended still goes out, as far as the
    // peers take it now.
    TakeBursts();
    m_connections.FlushAll();
    m_connections.CloseAll(": the broker has ended");
    ErrorLine("the broker has ended");
    return EXIT_NO_BROKER;
}

BridgeLoop::Woke BridgeLoop::Wait()
{
    // The broker's end first and a stop request next: whatever else is
    // signalled, they end the loop.
    HANDLE handles[3];
    DWORD count = 0;
    handles[count++] = m_client.EndHandle();
    if (m_stopRequest != NULL) {
        handles[count++] = m_stopRequest;
    }
    handles[count++] = m_socketEvent.Get();
    DWORD timeout = INFINITE;
    if (TicksNeeded()) {
        const DWORD since = GetTickCount() - m_lastTick;
        timeout = since >= m_options.tickMs ? 0 : m_options.tickMs - since;
    }
    if (WatchesLine()) {
        timeout = std::min(timeout, static_cast<DWORD>(m_options.tickMs));
    }
    if (m_connections.AnyHeld()) {
        timeout = std::min(timeout, static_cast<DWORD>(RESEND_PAUSE_MS));
    }
    if (m_connections.AnyReleased()) {
        timeout = 0;
    }
    // A send's reply wakes the wait, but one that never comes must not hold
    // it for good: its time-out is seen to by the looks in between.
    if (m_blind || m_client.SendPending()) {
        timeout = std::min(timeout, BLIND_WAIT_MS);
    }
    const DWORD woke = MsgWaitForMultipleObjectsEx(count, handles, timeout, QS_POSTMESSAGE,
                                                   m_blind ? 0 : MWMO_INPUTAVAILABLE);
    if (woke == WAIT_TIMEOUT) {
        return Woke::Time;
    }
    if (woke == WAIT_OBJECT_0 || woke == WAIT_FAILED) {
        return Woke::BrokerEnd;
    }
    if (woke == WAIT_OBJECT_0 + count) {
        return Woke::Message;
    }
    return woke == WAIT_OBJECT_0 + count - 1 ? Woke::Sockets : Woke::Stop;
}

bool BridgeLoop::TakeBursts()
{
    bool took = false;
    uint64_t lost = 0;
    uint64_t lostBursts = 0;
    RingBurst burst;
    while (m_client.TakeBurst(burst)) {
        took = true;
        if (burst.lost > 0) {
            lost += static_cast<uint64_t>(burst.lost);
            ++lostBursts;
        }
        if (!burst.bytes.empty()) {
            m_connections.OweAll(EncodeForPeers(m_options.raw, burst.bytes));
        }
    }
    // One line for a run of bursts lost together, however many they were.
    if (lost > 0) {
        LogLine("overrun: " + ByteCount(lost) + " the port received (in " + CountOf(lostBursts, "burst") +
                ") were lost before the bridge took them; no client got them");
    }
    return took;
}

void BridgeLoop::ServiceSockets()
{
    // Reset before the look, so that an event that comes during it sets the
    // event again rather than being lost.
    ResetEvent(m_socketEvent.Get());
    const bool hadNone = m_connections.Count() == 0;
    WSANETWORKEVENTS events;
    if (WSAEnumNetworkEvents(m_listener.Get(), NULL, &events) == 0 &&
        (events.lNetworkEvents & FD_ACCEPT) != 0) {
        m_connections.AcceptFrom(m_listener.Get());
    }
    if (hadNone && m_connections.Count() > 0) {
        m_lastTick = GetTickCount() - m_options.tickMs;  // a broker that needs ticks gets one now
    }
    m_connections.Service(m_sendFrom);
}

void BridgeLoop::SendFrom(BridgeConnection& connection)
{
    SettleSend();
    PeerSends& sends = connection.ToPort();
    if (sends.Size() == 0) {
        return;
    }
    // Each send carries one peer's bytes alone, so a failure says exactly
    // how many of them did not go.
    sends.Began();
    m_sending = &connection;
    try {
        m_client.BeginSend(sends.Front(), sends.Sending());
    } catch (const ClientError& error) {
        SendFailed(error);
    }
}

void BridgeLoop::SettleSend()
{
    try {
        m_client.FinishSend();
    } catch (const ClientError& error) {
        SendFailed(error);
        return;
    }
    SendWritten();
}

bool BridgeLoop::SettleSendIfAnswered()
{
    if (!m_client.SendPending()) {
        return false;
    }
    try {
        if (!m_client.TryFinishSend()) {
            return false;
        }
    } catch (const ClientError& error) {
        SendFailed(error);
        return true;
    }
    SendWritten();
    return true;
}

void BridgeLoop::SendWritten()
{
    if (m_sending != nullptr) {
        PeerSends& sends = m_sending->ToPort();
        m_sending = nullptr;
        sends.Ended(sends.Sending(), true, std::string(), GetTickCount());
    }
}

void BridgeLoop::SendFailed(const ClientError& error)
{
    BridgeConnection& connection = *m_sending;
    m_sending = nullptr;
    const size_t dropped = connection.ToPort().Ended(error.BytesWritten(), MaySendAgain(error.Kind()),
                                                     error.what(), GetTickCount());
    if (error.Kind() == ClientErrorKind::BrokerGone) {
        throw;  // called from the handler: the loop ends for it, and what
                // the broker did not answer is not counted
    }
    if (dropped > 0) {
        LogLine(UnsentLine(connection.Peer(), dropped, error.what()));
    }
}

void BridgeLoop::ServeHeld()
{
    m_connections.GiveUpHeld(m_line.up, m_options.holdMs);
    m_connections.ReadReleased(m_sendFrom);
    // Never behind another send: its reply would be waited for.
    if (!m_client.SendPending()) {
        m_connections.ResendOne(m_sendFrom);
    }
}

void BridgeLoop::AbandonSend()
{
    try {
        SettleSend();
    } catch (const ClientError&) {
        // the broker has gone: what it did not answer is not counted, as ever
    }
}

void BridgeLoop::LookAtLine()
{
    if (!WatchesLine()) {
        return;
    }
    BrokerLine line;
    try {
        m_client.Line(line);
    } catch (const ClientError&) {
        return;  // the broker was writing its status throughout the look: the next turn looks again
    }
    // A loss and return between two looks is told as both.
    for (const LineEvent event : m_lineWatch.Look(line)) {
        const bool back = event == LineEvent::Back;
        if (!m_options.raw) {
            LogLine(back ? "the broker's line is back: RFC 2217 clients are told DSR and CTS on"
                         : "the broker's line is down: RFC 2217 clients are told DSR and CTS off");
        }
        m_line = ReportedLine(line);
        m_line.up = back;
        m_connections.SetLine(m_line);
    }
}

void BridgeLoop::TickIfDue()
{
    if (TicksNeeded() && GetTickCount() - m_lastTick >= m_options.tickMs) {
        m_client.Tick();
        m_lastTick = GetTickCount();
    }
}

}  // namespace

int RunBridgeLoop(BrokerClient& client, OwnedSocket listener, const BridgeOptions& options,
                  HANDLE stopRequest, const BridgePublishing& publishing)
{
    BridgeLoop loop(client, std::move(listener), options, stopRequest, publishing);
    return loop.Run();
}
