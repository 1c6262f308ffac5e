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
    // Takes the bytes a peer sent for the port; peer names it for the log.
    using ToPort = std::function<void(const std::string& peer, const std::vector<uint8_t>& bytes)>;

    // Sees every send handed to ToPort through to its end, logging what did
    // not go: called before a peer's next log line, so that the log tells a
    // peer's story in order though its sends end later than they are made.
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
    // toPort, one read's worth a peer (all of it from a peer that has hung
    // up), and notes which sockets take bytes again. What toPort and the
    // settling of sends throw passes through.
    void Service(const ToPort& toPort);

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
    void ReadFrom(Peer& peer, bool ended, const ToPort& toPort);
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
