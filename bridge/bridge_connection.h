// One network client of the bridge, without its socket: its telnet session
// (none in raw mode), the bytes it is owed, and what went each way. The
// Windows loop moves bytes between this and the socket; every decision about
// them is made here, so it is tested natively.
#pragma once

#include "peer_sends.h"
#include "send_backlog.h"
#include "telnet_session.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BridgeConnection {
public:
    // peer names the client in the log ("127.0.0.1:50123"). With telnet
    // null, bytes pass as they are; else the session is told the line's
    // settings and its opening negotiation is owed at once.
    BridgeConnection(std::string peer, size_t backlogLimit, const LineSettings* telnet);

    const std::string& Peer() const { return m_peer; }
    bool Raw() const { return !m_session; }

    // Bytes as they came off the socket: what they amount to is appended to
    // out (toDevice for the port, notes for the log). Telnet answers are
    // queued for the peer (and out.toPeer left empty); a purge the peer asked
    // for drops the data it was owed, counted in PurgedBytes(), but no telnet
    // message, and leaves out.purgeReceive set for the log. False when an
    // answer would not fit in the backlog: close as Owe says.
    bool FromPeer(const uint8_t* data, size_t size, PeerInput& out);

    // Queues the port's bytes for the peer, already in its form
    // (EncodeForPeers): data, which a purge drops. False when they would take
    // its backlog past the limit: the peer has stopped reading, or reads too
    // slowly, and is to be closed; MissedBytes() says how much it was owed
    // and will never get.
    bool Owe(const std::vector<uint8_t>& bytes);

    // The line as it is now, once it has changed: a telnet peer that agreed
    // to COM port control is owed the modem lines that changed (queued as
    // Owe queues, with its result); a raw peer is told nothing.
    bool SetLine(const LineSettings& line);

    // What the socket should take next; tell Sent how much it took.
    const SendBacklog& Backlog() const { return m_backlog; }
    void Sent(size_t count);

    // What the peer sent that the port has not taken yet (FromPeer's
    // toDevice, once the caller adds it).
    PeerSends& ToPort() { return m_toPort; }
    const PeerSends& ToPort() const { return m_toPort; }

    uint64_t BytesToPeer() const { return m_bytesToPeer; }      // taken by the socket
    uint64_t BytesFromPeer() const { return m_bytesFromPeer; }  // as they came off it
    uint64_t PurgedBytes() const { return m_purgedBytes; }
    uint64_t MissedBytes() const { return m_missedBytes; }

private:
    // Owe for data or a telnet message.
    bool Queue(const std::vector<uint8_t>& bytes, Owed kind);

    std::string m_peer;
    std::unique_ptr<TelnetSession> m_session;
    SendBacklog m_backlog;
    PeerSends m_toPort;
    uint64_t m_bytesToPeer = 0;
    uint64_t m_bytesFromPeer = 0;
    uint64_t m_purgedBytes = 0;
    uint64_t m_missedBytes = 0;
};

// Bytes from the port as every peer of a bridge gets them: as they are for
// raw peers, with 0xFF doubled for telnet ones. Done once per burst, not once
// per peer.
std::vector<uint8_t> EncodeForPeers(bool raw, const std::vector<uint8_t>& bytes);
