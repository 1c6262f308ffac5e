// The bridge's network clients: each one's socket, whose network events set
// the one event the loop waits on, and its BridgeConnection. Every socket
// call is non-blocking, so no peer can hold the bridge up; every connection
// opened, refused and closed gets a log line.
#pragma once

#include "bridge_args.h"
#include "bridge_status_area.h"
#include "telnet_session.h"
#include "winsock_win32.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class BridgeConnection;

class Connections {
public:
    // Hands every byte the connection has for the port (its ToPort()) to a
    // send; what the send does not write stays there, held.
    using SendToPort = std::function<void(BridgeConnection& connection)>;

    // Sees every send handed over through to its end, noting in the sender's
    // ToPort() what did not go: called before a peer's next log line, so that
    // the log tells a peer's story in order though its sends end later than
    // they are made, and before a connection is closed.
    using SettleSends = std::function<void()>;

    // socketEvent: set by every connection's network events (the caller owns
    // it). line: what telnet peers are told of the port.
    Connections(HANDLE socketEvent, const BridgeOptions& options, const LineSettings& line,
                SettleSends settleSends);
    ~Connections();
    Connections(const Connections&) = delete;
    Connections& operator=(const Connections&) = delete;

    size_t Count() const { return m_peers.size(); }

    // Takes every connection waiting on the listener: served, or closed at
    // once when --allow does not let its address in or beyond --max-clients.
    void AcceptFrom(SOCKET listener);

    // Looks at every connection's network events: hands what a peer sent to
    // send, one read's worth a peer (all of it from a peer that has hung
    // up), and notes which sockets take bytes again. A peer whose bytes are
    // held is not read. What send and the settling of sends throw passes
    // through.
    void Service(const SendToPort& send);

    // Whether any peer's bytes are held, or one whose were has input that
    // waits to be read.
    bool AnyHeld() const;
    bool AnyReleased() const;

    // The held bytes whose time is up dropped, each drop logged (lineUp:
    // whether the broker's line is up, as far as the bridge knows).
    void GiveUpHeld(bool lineUp, uint32_t holdMs);
    // Reads the peers whose held bytes have gone, as Service does.
    void ReadReleased(const SendToPort& send);
    // Sends again the held bytes due that have waited longest, if any.
    void ResendOne(const SendToPort& send);

    // Owes the bytes, already in the peers' form (EncodeForPeers), to every
    // connection; one that falls past its backlog is closed at once.
    void OweAll(const std::vector<uint8_t>& bytes);

    // The line as it is now, once it has changed: each connection is told
    // (one that falls past its backlog is closed at once), and the ones
    // accepted later start from it.
    void SetLine(const LineSettings& line);

    // Hands each socket as much of what its peer is owed as it takes now.
    void FlushAll();

    // Closes every connection; why follows "closed" in the log (": the
    // broker has ended").
    void CloseAll(const std::string& why);

    // Publishes what the connections have done, into totals (which says
    // where the bridge listens), and each open one, into the bridge's block.
    void Publish(BridgeStatusArea& area, const BridgeTotals& totals) const;

private:
    struct Peer;

    bool Allowed(const sockaddr* peer) const;  // by --allow
    void Admit(OwnedSocket socket, const std::string& address);
    // Queues what owe gives each connection not closing; false from it (past
    // the backlog) closes that one at once.
    void OweEach(const std::function<bool(BridgeConnection&)>& owe);
    void ReadFrom(Peer& peer, const SendToPort& send);
    void Flush(Peer& peer);
    void Close(Peer& peer, const std::string& why, bool abort = false);
    void CloseBehind(Peer& peer);  // at once: it stopped reading
    void CloseFailed(Peer& peer, int error);
    void Sweep();  // closes those marked to close, with their log lines

    const HANDLE m_socketEvent;
    const SettleSends m_settleSends;
    const BridgeOptions m_options;
    LineSettings m_line;
    std::vector<std::unique_ptr<Peer>> m_peers;
    // Since the bridge started, for its block.
    uint64_t m_accepted = 0;
    uint64_t m_refused = 0;
    uint64_t m_resets = 0;
};
