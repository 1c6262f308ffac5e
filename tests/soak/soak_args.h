// The soak's two command lines, the controller's and the one it starts each
// client process with (the same exe with --client). Portable.
#pragma once

#include <cstdint>
#include <string>

// What the controller is asked to do.
struct SoakSettings {
    bool push = false;  // the broker is started with --push, and nobody ticks it
    int line = 15;      // the broker's port is COM<line>, the device's its far end
    int seconds = 25;
    int churn = 2;
    uint32_t sendGapUs = 0;
    uint64_t memorySlackKb = 1024;
    // Push mode only: the line is pulled (its virtual line stopped) this many
    // times, spread over the run, and put back each time once the broker has
    // found it gone, a send has been answered with nothing written, and at
    // least outageMs have passed.
    int pulls = 0;
    uint32_t outageMs = 1500;
};

extern const char* const SOAK_USAGE;

// False on anything it does not know or a value out of range.
bool ParseSoakSettings(int argc, char** argv, SoakSettings& settings);

enum class ClientRole {
    Anchor,   // registered throughout, reads through the library's Receive
    Watcher,  // registered throughout, takes the broker's notifications itself
    Churn     // registers, works and unregisters again and again, on a new thread each time
};

struct ClientArgs {
    ClientRole role = ClientRole::Anchor;
    int id = 0;              // names its frames, 1..255
    int tag = 0;
    int anchorTag = 0;       // held by an anchor all along: churn clients expect it taken
    uint32_t brokerThread = 0;
    int32_t ringBase = 0;    // WritePos before the device's first byte
    uint32_t controller = 0; // process id of the controller, which names the events
    uint32_t sendGapUs = 0;  // pause between two sends of this client
    // The broker was started with --push: it reads its port as bytes arrive,
    // so nobody ticks it, and the library must have learnt that it pushes.
    bool push = false;
    // The controller pulls the line now and then: a send answered with
    // nothing written is then the line being gone, not a fault.
    bool linePulled = false;
};

std::string RoleName(ClientRole role);
// The arguments after the exe's name, "--client" first.
std::string ClientCommandLine(const ClientArgs& args);
bool ParseClientArgs(int argc, char** argv, ClientArgs& args);
