// The bridge's listening socket.
#pragma once

#include "winsock_win32.h"

#include <cstdint>
#include <string>

struct Listener {
    OwnedSocket socket;
    std::string address;  // as bound, with the port the system chose for port 0
};

// Listens on host (a name or a numeric address) and port, on the first
// address the name has that can be bound. No other program may bind the
// same address while it is held. False, with the reason (and the system's
// code) in error, when none can be had.
bool Listen(const std::string& host, uint16_t port, Listener& listener, std::string& error);
