#include "winsock_win32.h"

#include "system_error_text_win32.h"

#include <ws2tcpip.h>

#include <cstring>

void OwnedSocket::Reset()
{
    if (m_socket != INVALID_SOCKET) {
        closesocket(m_socket);
        m_socket = INVALID_SOCKET;
    }
}

void OwnedSocket::Abort()
{
    if (m_socket != INVALID_SOCKET) {
        // A zero linger time makes the close a reset.
        linger now = {1, 0};
        setsockopt(m_socket, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&now), sizeof now);
    }
    Reset();
}

std::string SocketErrorCodeText(int code)
{
    const uint32_t number = static_cast<uint32_t>(code);
    return ErrorCodeText(number, SystemErrorText(number));
}

std::string AddressText(const sockaddr* address, int length)
{
    char host[NI_MAXHOST] = "?";
    char service[NI_MAXSERV] = "?";
    getnameinfo(address, static_cast<socklen_t>(length), host, sizeof host, service, sizeof service,
                NI_NUMERICHOST | NI_NUMERICSERV);
    if (address->sa_family == AF_INET6) {
        return std::string("[") + host + "]:" + service;
    }
    return std::string(host) + ":" + service;
}

bool IpAddressOf(const sockaddr* address, IpAddress& ip)
{
    ip = IpAddress();
    if (address->sa_family == AF_INET) {
        const in_addr& v4 = reinterpret_cast<const sockaddr_in*>(address)->sin_addr;
        std::memcpy(ip.bytes.data(), &v4, sizeof v4);
        return true;
    }
    if (address->sa_family == AF_INET6) {
        // The scope of a link-local peer is left out: a block names addresses,
        // whichever interface they come through.
        const in6_addr& v6 = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
        ip.v6 = true;
        std::memcpy(ip.bytes.data(), &v6, sizeof v6);
        return true;
    }
    return false;
}
