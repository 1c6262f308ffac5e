// STAND-IN until the real telnet codec lands on this branch: it negotiates
// nothing and passes bytes through both ways untouched, so that the program
// around it builds and runs. Replaced wholesale by the codec's own file.
#include "telnet_session.h"

TelnetSession::TelnetSession(const LineSettings&) {}

void TelnetSession::Start(std::vector<uint8_t>&) {}

void TelnetSession::FromPeer(const uint8_t* data, size_t size, PeerInput& out)
{
    out.toDevice.insert(out.toDevice.end(), data, data + size);
}

void TelnetSession::EncodeData(const uint8_t* data, size_t size, std::vector<uint8_t>& toPeer)
{
    toPeer.insert(toPeer.end(), data, data + size);
}
