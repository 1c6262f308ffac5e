#include "connections_win32.h"

#include "bridge_connection.h"
#include "bridge_log.h"
#include "bridge_status.h"
#include "broker_protocol.h"
#include "status_block_win32.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <memory>

namespace {

// What one recv takes: one send request's worth at first. Each request waits
// for the broker to write it to the port, about 180 ms for a full request at
// 115200 baud, and a busy peer must not hold up the bursts the others are
// owed for long: a turn of the loop reads a peer once, and reads on (recv
// re-arms FD_READ while bytes wait) only while its reads keep coming full and
// the turn is younger than TURN_MS. On a slow line that is one request a
// turn; on a fast one it spares a wait and a look at every socket per read.
// A read that came full while the turn was young, the line having written
// what came before it quickly, lets the peer's next reads take one request's
// worth more, up to READ_REQUESTS_MOST, since a read costs the same whatever
// it takes; a turn that grew old takes it back to one.
const size_t READ_REQUESTS_MOST = 8;
const size_t READ_BYTES_MOST = SEND_BUFFER_SIZE * READ_REQUESTS_MOST;
const DWORD TURN_MS = 20;

// The most one send offers a socket; it takes what it can.
const size_t SEND_BYTES = 1 << 20;

const long PEER_EVENTS = FD_READ | FD_WRITE | FD_CLOSE;

}  // namespace

struct Connections::Peer {
    Peer(OwnedSocket connected, BridgeConnection connection)
        : socket(std::move(connected)), state(std::move(connection))
    {
    }
    OwnedSocket socket;
    BridgeConnection state;
    const uint64_t connectedAtMs = StatusClockMs();
    size_t readBytes = SEND_BUFFER_SIZE;  // what its next recv may take
    bool blocked = false;  // its socket took no more; FD_WRITE says when it will
    // Its input was left unread while its bytes were held: FD_READ comes
    // again only after a recv.
    bool unread = false;
    bool ended = false;  // FD_CLOSE came: it sends nothing more
    bool closing = false;
    bool abort = false;    // close at once, dropping what the socket still holds
    std::string why;       // for the log
};

Connections::Connections(HANDLE socketEvent, const BridgeOptions& options, const LineSettings& line,
                         SettleSends settleSends)
    : m_socketEvent(socketEvent), m_settleSends(std::move(settleSends)), m_options(options), m_line(line)
{
}

Connections::~Connections() = default;

void Connections::AcceptFrom(SOCKET listener)
{
    for (;;) {
        sockaddr_storage address = {};
        int length = sizeof address;
        OwnedSocket accepted(accept(listener, reinterpret_cast<sockaddr*>(&address), &length));
        if (!accepted) {
            const int error = WSAGetLastError();
            if (error != WSAEWOULDBLOCK) {
                LogLine("cannot accept a connection " + SocketErrorCodeText(error));
            }
            return;
        }
        const sockaddr* peer = reinterpret_cast<const sockaddr*>(&address);
        const std::string name = AddressText(peer, length);
        if (!Allowed(peer)) {
            // Before a byte either way, and before it takes a place among
            // --max-clients; reset rather than ended, so that nothing of a
            // stranger's connection lingers on the bridge's side.
            LogLine(name + " refused: not an address --allow lets in");
            accepted.Abort();
            continue;
        }
        Admit(std::move(accepted), name);
    }
}

bool Connections::Allowed(const sockaddr* peer) const
{
    IpAddress ip;
    return m_options.allowed.empty() || (IpAddressOf(peer, ip) && IsAllowed(m_options.allowed, ip));
}

void Connections::Admit(OwnedSocket socket, const std::string& address)
{
    if (m_peers.size() >= m_options.maxClients) {
        ++m_refused;
        LogLine(address + " refused: " + CountOf(m_peers.size(), "connection") +
                " open, as many as --max-clients allows");
        return;  // closed as it goes
    }
    // An accepted socket takes the listener's events; it wants its own.
    if (WSAEventSelect(socket.Get(), m_socketEvent, PEER_EVENTS) != 0) {
        ++m_refused;
        LogLine(address + " refused: cannot wait for its bytes " +
                SocketErrorCodeText(WSAGetLastError()));
        return;
    }
    // Serial bytes come in small bursts that a person or a program waits
    // for; holding them back to fill a segment only adds delay. Without it
    // the bytes still go, only later, so a failure changes nothing else.
    const BOOL noDelay = TRUE;
    setsockopt(socket.Get(), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay),
               sizeof noDelay);
    // Owned before the vector grows, so a failure to grow it leaks nothing.
    std::unique_ptr<Peer> peer = std::make_unique<Peer>(
        std::move(socket),
        BridgeConnection(address, m_options.backlogBytes, m_options.raw ? nullptr : &m_line));
    m_peers.push_back(std::move(peer));
    ++m_accepted;
    LogLine(address + " connected (" + std::to_string(m_peers.size()) + " of at most " +
            std::to_string(m_options.maxClients) + ")");
}

void Connections::Service(const SendToPort& send)
{
    for (const std::unique_ptr<Peer>& peer : m_peers) {
        WSANETWORKEVENTS events;
        if (WSAEnumNetworkEvents(peer->socket.Get(), NULL, &events) != 0) {
            CloseFailed(*peer, WSAGetLastError());
            continue;
        }
        if ((events.lNetworkEvents & FD_WRITE) != 0) {
            peer->blocked = false;
        }
        if ((events.lNetworkEvents & FD_CLOSE) != 0) {
            peer->ended = true;
            // A peer that ended its side waits for its bytes to go; one that
            // reset the connection has gone, and nobody waits for them.
            // Windows tells a reset so at once; wine tells it only once the
            // bytes before it are read, which the hold sees to.
            const int error = events.iErrorCode[FD_CLOSE_BIT];
            if (error != 0 && peer->state.ToPort().Held()) {
                CloseFailed(*peer, error);
                continue;
            }
        }
        if ((events.lNetworkEvents & (FD_READ | FD_CLOSE)) != 0) {
            ReadFrom(*peer, send);
        }
    }
    Sweep();
}

bool Connections::AnyHeld() const
{
    return std::any_of(m_peers.begin(), m_peers.end(),
                       [](const std::unique_ptr<Peer>& peer) { return peer->state.ToPort().Held(); });
}

bool Connections::AnyReleased() const
{
    return std::any_of(m_peers.begin(), m_peers.end(), [](const std::unique_ptr<Peer>& peer) {
        return peer->unread && !peer->state.ToPort().Held();
    });
}

void Connections::GiveUpHeld(bool lineUp, uint32_t holdMs)
{
    const uint32_t now = GetTickCount();
    for (const std::unique_ptr<Peer>& peer : m_peers) {
        std::string why;
        const size_t dropped = peer->state.ToPort().GiveUp(lineUp, holdMs, now, why);
        if (dropped > 0) {
            LogLine(UnsentLine(peer->state.Peer(), dropped, why));
        }
    }
}

void Connections::ReadReleased(const SendToPort& send)
{
    for (const std::unique_ptr<Peer>& peer : m_peers) {
        if (peer->unread && !peer->state.ToPort().Held()) {
            ReadFrom(*peer, send);
        }
    }
    Sweep();
}

void Connections::ResendOne(const SendToPort& send)
{
    const uint32_t now = GetTickCount();
    Peer* due = nullptr;
    for (const std::unique_ptr<Peer>& peer : m_peers) {
        const PeerSends& sends = peer->state.ToPort();
        if (!peer->closing && sends.ResendDue(now) &&
            (due == nullptr || sends.WaitedLonger(due->state.ToPort(), now))) {
            due = peer.get();
        }
    }
    if (due != nullptr) {
        send(due->state);
    }
}

void Connections::ReadFrom(Peer& peer, const SendToPort& send)
{
    uint8_t buffer[READ_BYTES_MOST];
    const DWORD started = GetTickCount();
    PeerSends& sends = peer.state.ToPort();
    // FD_CLOSE comes once, and a recv that takes the last bytes re-arms
    // nothing: a peer that has ended is read to its end at once, unless its
    // bytes are held first.
    for (bool readOn = true; (readOn || peer.ended) && !peer.closing;) {
        if (sends.Held()) {
            // Unread, its input fills the socket's window, and TCP holds
            // the sender back until the port takes what it sent before.
            peer.unread = true;
            return;
        }
        peer.unread = false;
        const size_t asked = peer.readBytes;
        const int got = recv(peer.socket.Get(), reinterpret_cast<char*>(buffer), static_cast<int>(asked), 0);
        if (got < 0 && WSAGetLastError() == WSAEWOULDBLOCK) {
            // Nothing more for now: the send handed on last may still be
            // with the broker while the loop waits.
            return;
        }
        // The read is done while the broker wrote what came before it; what
        // that came to is known before whatever this read brings.
        const int error = got < 0 ? WSAGetLastError() : 0;
        m_settleSends();
        if (got == 0) {
            Close(peer, " by the peer");
            return;
        }
        if (got < 0) {
            CloseFailed(peer, error);
            return;
        }
        PeerInput input;
        const uint64_t purgedBefore = peer.state.PurgedBytes();
        const bool fits = peer.state.FromPeer(buffer, static_cast<size_t>(got), input);
        for (const std::string& note : input.notes) {
            LogLine(peer.state.Peer() + ": " + note);
        }
        const uint64_t purged = peer.state.PurgedBytes() - purgedBefore;
        if (purged > 0) {
            LogLine(peer.state.Peer() + " asked for a purge: " + ByteCount(purged) +
                    " it was owed were dropped");
        }
        if (!fits) {
            CloseBehind(peer);
            return;
        }
        if (!input.toDevice.empty()) {
            // After any the last send left held, which go first.
            sends.Add(input.toDevice.data(), input.toDevice.size());
            if (!sends.Held()) {
                send(peer.state);
            }
        }
        const bool young = GetTickCount() - started < TURN_MS;
        readOn = static_cast<size_t>(got) == asked && young;
        if (!young) {
            peer.readBytes = SEND_BUFFER_SIZE;
        } else if (readOn) {
            peer.readBytes = std::min(peer.readBytes + SEND_BUFFER_SIZE, READ_BYTES_MOST);
        }
    }
}

void Connections::OweAll(const std::vector<uint8_t>& bytes)
{
    OweEach([&bytes](BridgeConnection& connection) { return connection.Owe(bytes); });
}

void Connections::SetLine(const LineSettings& line)
{
    m_line = line;
    OweEach([&line](BridgeConnection& connection) { return connection.SetLine(line); });
}

void Connections::OweEach(const std::function<bool(BridgeConnection&)>& owe)
{
    for (const std::unique_ptr<Peer>& peer : m_peers) {
        if (!peer->closing && !owe(peer->state)) {
            CloseBehind(*peer);
        }
    }
    Sweep();
}

void Connections::Flush(Peer& peer)
{
    while (!peer.closing && !peer.blocked && !peer.state.Backlog().Empty()) {
        const SendBacklog& backlog = peer.state.Backlog();
        const int size = static_cast<int>(std::min(backlog.Size(), SEND_BYTES));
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

void Connections::FlushAll()
{
    for (const std::unique_ptr<Peer>& peer : m_peers) {
        Flush(*peer);
    }
    Sweep();
}

void Connections::Close(Peer& peer, const std::string& why, bool abort)
{
    if (!peer.closing) {
        peer.closing = true;
        peer.abort = abort;
        peer.why = why;
    }
}

void Connections::CloseBehind(Peer& peer)
{
    if (!peer.closing) {
        ++m_resets;
    }
    Close(peer,
          ": it fell more than its backlog (" + ByteCount(peer.state.Backlog().Limit()) +
              ") behind and missed the " + ByteCount(peer.state.MissedBytes()) + " it was owed",
          true);
}

void Connections::CloseFailed(Peer& peer, int error)
{
    Close(peer, ": the connection failed " + SocketErrorCodeText(error), true);
}

void Connections::CloseAll(const std::string& why)
{
    for (const std::unique_ptr<Peer>& peer : m_peers) {
        Close(*peer, why);
    }
    Sweep();
}

void Connections::Sweep()
{
    if (std::any_of(m_peers.begin(), m_peers.end(),
                    [](const std::unique_ptr<Peer>& peer) { return peer->closing; })) {
        m_settleSends();
    }
    for (const std::unique_ptr<Peer>& peer : m_peers) {
        if (!peer->closing) {
            continue;
        }
        if (peer->abort) {
            peer->socket.Abort();
        } else {
            peer->socket.Reset();
        }
        std::string why;
        const size_t dropped = peer->state.ToPort().Drop(why);
        if (dropped > 0) {
            LogLine(UnsentLine(peer->state.Peer(), dropped, why));
        }
        std::string unsent;
        if (!peer->state.Backlog().Empty()) {
            unsent = "; " + ByteCount(peer->state.Backlog().Size()) + " it was owed were dropped";
        }
        LogLine(peer->state.Peer() + " closed" + peer->why + "; " + ByteCount(peer->state.BytesToPeer()) +
                " to it, " + ByteCount(peer->state.BytesFromPeer()) + " from it" + unsent);
    }
    m_peers.erase(std::remove_if(m_peers.begin(), m_peers.end(),
                                 [](const std::unique_ptr<Peer>& peer) { return peer->closing; }),
                  m_peers.end());
}

void Connections::Publish(BridgeStatusArea& area, const BridgeTotals& totals) const
{
    BridgeTotals now = totals;
    now.accepted = m_accepted;
    now.refused = m_refused;
    now.resets = m_resets;
    std::vector<BridgeConnectionStatus> open;
    for (const std::unique_ptr<Peer>& peer : m_peers) {
        open.push_back(ConnectionStatusOf(peer->state, peer->connectedAtMs));
    }
    PublishBridgeStatus(area, now, open);
}
