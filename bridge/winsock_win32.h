// Winsock for the bridge: the library's start-up, the one owner of each
// socket, and the words for what went wrong.
#pragma once

#include "allowed_addresses.h"

#include <winsock2.h>

#include <string>

// Winsock started for as long as this lives; Started() says whether it did.
class WinsockSession {
public:
    WinsockSession() : m_error(WSAStartup(MAKEWORD(2, 2), &m_data)) {}
    ~WinsockSession()
    {
        if (m_error == 0) {
            WSACleanup();
        }
    }
    WinsockSession(const WinsockSession&) = delete;
    WinsockSession& operator=(const WinsockSession&) = delete;

    bool Started() const { return m_error == 0; }
    int Error() const { return m_error; }

private:
    WSADATA m_data;
    int m_error;
};

// The one owner of a socket: closes it when it goes, moves but never copies.
class OwnedSocket {
public:
    OwnedSocket() = default;
    explicit OwnedSocket(SOCKET socket) : m_socket(socket) {}
    ~OwnedSocket() { Reset(); }

    OwnedSocket(OwnedSocket&& other) noexcept : m_socket(other.m_socket)
    {
        other.m_socket = INVALID_SOCKET;
    }
    OwnedSocket& operator=(OwnedSocket&& other) noexcept
    {
        if (this != &other) {
            Reset();
            m_socket = other.m_socket;
            other.m_socket = INVALID_SOCKET;
        }
        return *this;
    }
    OwnedSocket(const OwnedSocket&) = delete;
    OwnedSocket& operator=(const OwnedSocket&) = delete;

    SOCKET Get() const { return m_socket; }
    explicit operator bool() const { return m_socket != INVALID_SOCKET; }

    // Closes the socket held, if any: gracefully, so the peer gets what was
    // sent and then the end.
    void Reset();

    // Closes it at once, dropping what the peer has not taken yet: the peer
    // sees the connection reset rather than a long wait for the end behind
    // bytes it does not read.
    void Abort();

private:
    SOCKET m_socket = INVALID_SOCKET;
};

// "(error 10048: <the system's words>)", for the code WSAGetLastError gave.
std::string SocketErrorCodeText(int code);

// "127.0.0.1:50123" or "[::1]:50123": the address as numbers.
std::string AddressText(const sockaddr* address, int length);

// The address as numbers, its port left out; false for a family other than
// IPv4 and IPv6.
bool IpAddressOf(const sockaddr* address, IpAddress& ip);
