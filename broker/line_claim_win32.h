// Taking the broker's claim on its port number (line_claim.h) on Windows.
#pragma once

#include <cstdint>
#include <string>

// Claims portNumber for the rest of this process's run, from the thread that
// serves it. Returns 0 when the broker may open its port; otherwise logs
// PortNotOpened with the reason and returns EXIT_ANOTHER_BROKER. A claim taken
// over from a broker that ended without letting go is logged nowhere, so a
// broker started after one that was killed logs what it always did.
int ClaimPortNumber(const std::string& portName, int32_t portNumber);
