#include "listener_win32.h"

#include <ws2tcpip.h>

namespace {

// One address of the name, bound and listening; the error code when not.
int ListenOn(const addrinfo& address, Listener& listener)
{
    OwnedSocket socket(::socket(address.ai_family, address.ai_socktype, address.ai_protocol));
    if (!socket) {
        return WSAGetLastError();
    }
    // Without it another program could bind the same port beside the bridge
    // and take its clients.
    const BOOL exclusive = TRUE;
    if (setsockopt(socket.Get(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                   reinterpret_cast<const char*>(&exclusive), sizeof exclusive) != 0 ||
        bind(socket.Get(), address.ai_addr, static_cast<int>(address.ai_addrlen)) != 0 ||
        listen(socket.Get(), SOMAXCONN) != 0) {
        return WSAGetLastError();
    }
    sockaddr_storage bound = {};
    int length = sizeof bound;
    if (getsockname(socket.Get(), reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        return WSAGetLastError();
    }
    listener.address = AddressText(reinterpret_cast<const sockaddr*>(&bound), length);
    listener.socket = std::move(socket);
    return 0;
}

}  // namespace

bool Listen(const std::string& host, uint16_t port, Listener& listener, std::string& error)
{
    const std::string where = host + ":" + std::to_string(port);
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    const int lookup = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (lookup != 0) {
        error = "cannot find the address " + where + " " + SocketErrorCodeText(lookup);
        return false;
    }
    int failure = 0;
    for (const addrinfo* address = found; address != nullptr; address = address->ai_next) {
        failure = ListenOn(*address, listener);
        if (failure == 0) {
            break;
        }
    }
    freeaddrinfo(found);
    if (failure != 0) {
        error = "cannot listen on " + where + " " + SocketErrorCodeText(failure);
        return false;
    }
    return true;
}
