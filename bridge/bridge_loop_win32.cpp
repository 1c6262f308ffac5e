#include "bridge_loop_win32.h"

#include "bridge_connection.h"
#include "broker_protocol.h"
#include "exit_status.h"
#include "owned_handle_win32.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// What one recv takes, and the most one peer's input is read in one turn of
// the loop, so that one busy peer cannot starve the others or the broker.
const size_t READ_BYTES = 4096;
const size_t READ_BYTES_PER_TURN = 64 * 1024;

// The longest wait once the queue may hold messages the loop does not take
// (a reply the library gave up on): a wait that woke for any queued message
// would wake at once again and again, so it is blind to them and short.
const DWORD BLIND_WAIT_MS = 10;

const long PEER_EVENTS = FD_READ | FD_WRITE | FD_CLOSE;

void Log(const std::string& text)
{
    std::printf("broker_bridge: %s\n", text.c_str());
}

// "1 byte", "2 bytes".
std::string Counted(uint64_t count, const std::string& noun)
{
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string Bytes(uint64_t count)
{
    return Counted(count, "byte");
}

struct Peer {
    Peer(OwnedSocket connected, BridgeConnection connection)
        : socket(std::move(connected)), state(std::move(connection))
    {
    }
    OwnedSocket socket;
    BridgeConnection state;
    bool blocked = false;  // its socket took no more; FD_WRITE says when it will
    bool closing = false;
    bool abort = false;    // close at once, dropping what the socket still holds
    std::string why;       // for the log
};

class BridgeLoop {
public:
    BridgeLoop(BrokerClient& client, OwnedSocket listener, const BridgeOptions& options,
               HANDLE stopRequest)
        : m_client(client),
          m_listener(std::move(listener)),
          m_options(options),
          m_stopRequest(stopRequest),
          m_socketEvent(WSACreateEvent())
    {
        m_line.baudRate = static_cast<uint32_t>(client.Broker().baudRate);
        // The broker's port is always 8 data bits, no parity, one stop bit:
        // LineSettings' defaults.
    }

    int Run();

private:
    int Serve();
    int EndForBroker();
    enum class Woke { Sockets, Stop, BrokerEnd, Message, Time };

    Woke Wait();
    bool TakeBursts();
    void ServiceSockets();
    void AcceptAll();
    void Admit(SOCKET accepted, const std::string& address);
    void ReadFrom(Peer& peer);
    void SendToPort(Peer& peer, const std::vector<uint8_t>& bytes);
    void Flush(Peer& peer);
    void FlushAll();
    // why follows "closed" in the log: " by the peer", ": the broker has ended".
    void Close(Peer& peer, const std::string& why, bool abort = false);
    void CloseBehind(Peer& peer);  // at once: it stopped reading
    void CloseFailed(Peer& peer, int error);
    void Sweep();
    void CloseAll(const std::string& why);
    void TickIfDue();
    bool TicksNeeded() const { return !m_client.Broker().push && !m_peers.empty(); }

    BrokerClient& m_client;
    OwnedSocket m_listener;
    const BridgeOptions m_options;
    const HANDLE m_stopRequest;
    OwnedHandle m_socketEvent;  // every socket's network events set it
    LineSettings m_line;
    std::vector<std::unique_ptr<Peer>> m_peers;
    bool m_blind = false;
    DWORD m_lastTick = 0;
};

int BridgeLoop::Run()
{
    if (!m_socketEvent ||
        WSAEventSelect(m_listener.Get(), m_socketEvent.Get(), FD_ACCEPT) != 0) {
        std::fprintf(stderr, "broker_bridge: cannot wait for connections (%s)\n",
                     SocketErrorText(WSAGetLastError()).c_str());
        return EXIT_OTHER_FAILURE;
    }
    try {
        return Serve();
    } catch (const ClientError& error) {
        if (error.Kind() == ClientErrorKind::BrokerGone) {
            return EndForBroker();
        }
        CloseAll(": the bridge failed");
        std::fflush(stdout);
        std::fprintf(stderr, "broker_bridge: %s\n", error.what());
        return ExitStatusOf(error.Kind());
    }
}

int BridgeLoop::Serve()
{
    bool wokeForMessage = false;
    for (;;) {
        // A wait that woke for a message when no burst was announced found
        // one this loop does not take.
        if (!TakeBursts() && wokeForMessage) {
            m_blind = true;
        }
        FlushAll();
        const Woke woke = Wait();
        wokeForMessage = woke == Woke::Message;
        switch (woke) {
        case Woke::Stop:
            CloseAll(": the bridge is stopping");
            Log("stopped");
            return EXIT_DONE;
        case Woke::BrokerEnd:
            return EndForBroker();
        case Woke::Sockets:
            ServiceSockets();
            break;
        default:
            break;
        }
        TickIfDue();
    }
}

int BridgeLoop::EndForBroker()
{
    // What it announced before it ended still goes out, as far as the
    // peers take it now.
    TakeBursts();
    FlushAll();
    CloseAll(": the broker has ended");
    std::fflush(stdout);
    std::fprintf(stderr, "broker_bridge: the broker has ended\n");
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
    if (m_blind) {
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
    RingBurst burst;
    while (m_client.TakeBurst(burst)) {
        took = true;
        if (burst.lost > 0) {
            Log("overrun: " + Bytes(static_cast<uint64_t>(burst.lost)) +
                " the port received were lost before the bridge took them; no client got them");
        }
        if (burst.bytes.empty()) {
            continue;
        }
        const std::vector<uint8_t> owed = EncodeForPeers(m_options.raw, burst.bytes);
        for (const std::unique_ptr<Peer>& peer : m_peers) {
            if (!peer->closing && !peer->state.Owe(owed)) {
                CloseBehind(*peer);
            }
        }
    }
    Sweep();
    return took;
}

void BridgeLoop::ServiceSockets()
{
    // Reset before the look, so that an event that comes during it sets the
    // event again rather than being lost.
    ResetEvent(m_socketEvent.Get());
    WSANETWORKEVENTS events;
    if (WSAEnumNetworkEvents(m_listener.Get(), NULL, &events) == 0 &&
        (events.lNetworkEvents & FD_ACCEPT) != 0) {
        AcceptAll();
    }
    for (const std::unique_ptr<Peer>& peer : m_peers) {
        if (WSAEnumNetworkEvents(peer->socket.Get(), NULL, &events) != 0) {
            CloseFailed(*peer, WSAGetLastError());
            continue;
        }
        if ((events.lNetworkEvents & FD_WRITE) != 0) {
            peer->blocked = false;
        }
        if ((events.lNetworkEvents & (FD_READ | FD_CLOSE)) != 0) {
            ReadFrom(*peer);
        }
    }
    Sweep();
}

void BridgeLoop::AcceptAll()
{
    for (;;) {
        sockaddr_storage address = {};
        int length = sizeof address;
        const SOCKET accepted = accept(m_listener.Get(), reinterpret_cast<sockaddr*>(&address), &length);
        if (accepted == INVALID_SOCKET) {
            const int error = WSAGetLastError();
            if (error != WSAEWOULDBLOCK) {
                Log("cannot accept a connection (" + SocketErrorText(error) + ")");
            }
            return;
        }
        Admit(accepted, AddressText(reinterpret_cast<const sockaddr*>(&address), length));
    }
}

void BridgeLoop::Admit(SOCKET accepted, const std::string& address)
{
    OwnedSocket socket(accepted);
    if (m_peers.size() >= m_options.maxClients) {
        Log(address + " refused: " + Counted(m_peers.size(), "connection") +
            " open, as many as --max-clients allows");
        return;  // closed as it goes
    }
    // An accepted socket takes the listener's events; it wants its own.
    if (WSAEventSelect(socket.Get(), m_socketEvent.Get(), PEER_EVENTS) != 0) {
        Log(address + " refused: cannot wait for its bytes (" + SocketErrorText(WSAGetLastError()) + ")");
        return;
    }
    // Serial bytes come in small bursts that a person or a program waits
    // for; holding them back to fill a segment only adds delay. Without it
    // the bytes still go, only later, so a failure changes nothing else.
    const BOOL noDelay = TRUE;
    setsockopt(socket.Get(), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay),
               sizeof noDelay);
    m_peers.emplace_back(new Peer(std::move(socket),
                                  BridgeConnection(address, m_options.backlogBytes,
                                                   m_options.raw ? nullptr : &m_line)));
    Log(address + " connected (" + std::to_string(m_peers.size()) + " of at most " +
        std::to_string(m_options.maxClients) + ")");
    if (m_peers.size() == 1) {
        m_lastTick = GetTickCount() - m_options.tickMs;  // a broker that needs ticks gets one now
    }
}

void BridgeLoop::ReadFrom(Peer& peer)
{
    uint8_t buffer[READ_BYTES];
    for (size_t read = 0; read < READ_BYTES_PER_TURN && !peer.closing;) {
        const int got = recv(peer.socket.Get(), reinterpret_cast<char*>(buffer), sizeof buffer, 0);
        if (got == 0) {
            Close(peer, " by the peer");
            return;
        }
        if (got < 0) {
            const int error = WSAGetLastError();
            if (error != WSAEWOULDBLOCK) {
                CloseFailed(peer, error);
            }
            return;
        }
        read += static_cast<size_t>(got);
        PeerInput input;
        const uint64_t purgedBefore = peer.state.PurgedBytes();
        const bool fits = peer.state.FromPeer(buffer, static_cast<size_t>(got), input);
        for (const std::string& note : input.notes) {
            Log(peer.state.Peer() + ": " + note);
        }
        if (input.purgeReceive) {
            Log(peer.state.Peer() + " asked for a purge: " +
                Bytes(peer.state.PurgedBytes() - purgedBefore) + " it was owed were dropped");
        }
        if (!fits) {
            CloseBehind(peer);
            return;
        }
        SendToPort(peer, input.toDevice);
    }
}

void BridgeLoop::SendToPort(Peer& peer, const std::vector<uint8_t>& bytes)
{
    // One request at a time, each of this peer's bytes alone, so that a
    // failure says exactly how many did not go.
    for (size_t sent = 0; sent < bytes.size();) {
        const size_t count = std::min(bytes.size() - sent, static_cast<size_t>(SEND_BUFFER_SIZE));
        try {
            m_client.Send(bytes.data() + sent, count);
        } catch (const ClientError& error) {
            if (error.Kind() == ClientErrorKind::BrokerGone) {
                throw;
            }
            Log(peer.state.Peer() + ": " + Bytes(bytes.size() - sent) +
                " it sent did not reach the port: " + error.what());
            return;
        }
        sent += count;
    }
}

void BridgeLoop::Flush(Peer& peer)
{
    while (!peer.closing && !peer.blocked && !peer.state.Backlog().Empty()) {
        const SendBacklog& backlog = peer.state.Backlog();
        const int size = static_cast<int>(std::min<size_t>(backlog.Size(), 1 << 20));
        const int sent = send(peer.socket.Get(), reinterpret_cast<const char*>(backlog.Front()), size, 0);
        if (sent > 0) {
            peer.state.Sent(static_cast<size_t>(sent));
            continue;
        }
        const int error = WSAGetLastError();
        if (error == WSAEWOULDBLOCK) {
            peer.blocked = true;
        } else {
            CloseFailed(peer, error);
        }
    }
}

void BridgeLoop::FlushAll()
{
    for (const std::unique_ptr<Peer>& peer : m_peers) {
        Flush(*peer);
    }
    Sweep();
}

void BridgeLoop::Close(Peer& peer, const std::string& why, bool abort)
{
    if (!peer.closing) {
        peer.closing = true;
        peer.abort = abort;
        peer.why = why;
    }
}

void BridgeLoop::CloseBehind(Peer& peer)
{
    Close(peer,
          ": it fell more than its backlog (" + Bytes(peer.state.Backlog().Limit()) +
              ") behind and missed the " + Bytes(peer.state.MissedBytes()) + " it was owed",
          true);
}

void BridgeLoop::CloseFailed(Peer& peer, int error)
{
    Close(peer, ": the connection failed (" + SocketErrorText(error) + ")", true);
}

void BridgeLoop::Sweep()
{
    for (const std::unique_ptr<Peer>& peer : m_peers) {
        if (!peer->closing) {
            continue;
        }
        if (peer->abort) {
            peer->socket.Abort();
        } else {
            peer->socket.Reset();
        }
        std::string unsent;
        if (!peer->state.Backlog().Empty()) {
            unsent = "; " + Bytes(peer->state.Backlog().Size()) + " it was owed were dropped";
        }
        Log(peer->state.Peer() + " closed" + peer->why + "; " + Bytes(peer->state.BytesToPeer()) +
            " to it, " + Bytes(peer->state.BytesFromPeer()) + " from it" + unsent);
    }
    m_peers.erase(std::remove_if(m_peers.begin(), m_peers.end(),
                                 [](const std::unique_ptr<Peer>& peer) { return peer->closing; }),
                  m_peers.end());
}

void BridgeLoop::CloseAll(const std::string& why)
{
    for (const std::unique_ptr<Peer>& peer : m_peers) {
        Close(*peer, why);
    }
    Sweep();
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
                  HANDLE stopRequest)
{
    BridgeLoop loop(client, std::move(listener), options, stopRequest);
    return loop.Run();
}
