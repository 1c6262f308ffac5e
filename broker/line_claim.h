// One broker for each port number. Two brokers on one port number share its
// blocks (the block "TALVIREN_<n>_" and its status block), so a second one
// would corrupt the first one's ring, counts and line: whether it names the
// same port, or another port with the same number (COM1 and \\.\COM101).
// Windows refuses a second open of one port, wine does not, and neither sees
// two ports with one number. The block cannot tell a live broker from a stale
// one (it lives while any client maps it, and a client may even make it), so
// the claim is a named mutex of its own, taken by the broker's main thread
// before it opens the port and held until its process ends, however it ends.
// The naming and the words are decided here; line_claim_win32.h takes it.
// Portable.
#pragma once

#include <cstdint>
#include <string>

// "TALVIREN_<portNumber>_BROKER".
std::string LineClaimName(int32_t portNumber);

enum class LineClaim {
    Taken,      // nobody held it; this broker does now
    TakenOver,  // the broker that held it ended without letting go; this one holds it now
    Held,       // a broker that still runs holds it
    Unknown     // the system would not say (error)
};

// Whether a broker with that claim goes on to open its port.
bool ClaimLetsBrokerOn(LineClaim claim);

// Why a claim stops the broker, for the line PortNotOpened logs: "another
// broker serves port number 3", or, when the system would not say, "cannot
// tell whether another broker serves port number 3 (error 6)".
std::string ClaimRefusal(LineClaim claim, int32_t portNumber, uint32_t error);

// The line of a broker that ends before it serves because of its port:
// "Port COM3 not opened: <why>\n". The system's words for why may end in a
// full stop and a line end of their own, which are left out.
std::string PortNotOpened(const std::string& portName, const std::string& why);
