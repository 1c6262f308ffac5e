#include "winsock_win32.h"

#include <ws2tcpip.h>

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

std::string SocketErrorText(int code)
{
    std::string text = "error " + std::to_string(code);
    char* words = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        NULL, static_cast<DWORD>(code), 0, reinterpret_cast<char*>(&words), 0, NULL);
    if (length > 0 && words != nullptr) {
        std::string said(words, length);
        while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == '.')) {
            said.pop_back();
        }
        text += ": " + said;
    }
    LocalFree(words);
    return text;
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
