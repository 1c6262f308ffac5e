#include "bridge_connection.h"

BridgeConnection::BridgeConnection(std::string peer, size_t backlogLimit, const LineSettings* telnet)
    : m_peer(std::move(peer)), m_backlog(backlogLimit)
{
    if (telnet != nullptr) {
        m_session.reset(new TelnetSession(*telnet));
        std::vector<uint8_t> opening;
        m_session->Start(opening);
        Queue(opening, Owed::Message);
    }
}

bool BridgeConnection::FromPeer(const uint8_t* data, size_t size, PeerInput& out)
{
    m_bytesFromPeer += size;
    if (!m_session) {
        out.toDevice.insert(out.toDevice.end(), data, data + size);
        return true;
    }
    m_session->FromPeer(data, size, out);
    if (out.purgeReceive) {
        m_purgedBytes += m_backlog.DropData();
    }
    std::vector<uint8_t> answers;
    answers.swap(out.toPeer);
    return Queue(answers, Owed::Message);
}

bool BridgeConnection::Owe(const std::vector<uint8_t>& bytes)
{
    return Queue(bytes, Owed::Data);
}

bool BridgeConnection::Queue(const std::vector<uint8_t>& bytes, Owed kind)
{
    if (m_backlog.Append(bytes, kind)) {
        return true;
    }
    m_missedBytes = m_backlog.Size() + bytes.size();
    m_backlog.Clear();
    return false;
}

bool BridgeConnection::SetLine(const LineSettings& line)
{
    if (!m_session) {
        return true;
    }
    std::vector<uint8_t> notification;
    m_session->SetLine(line, notification);
    return Queue(notification, Owed::Message);
}

void BridgeConnection::Sent(size_t count)
{
    m_backlog.Consume(count);
    m_bytesToPeer += count;
}

std::vector<uint8_t> EncodeForPeers(bool raw, const std::vector<uint8_t>& bytes)
{
    if (raw) {
        return bytes;
    }
    std::vector<uint8_t> encoded;
    TelnetSession::EncodeData(bytes.data(), bytes.size(), encoded);
    return encoded;
}
