// The soak's two halves in one exe: the controller (broker, device, checks,
// figures) and the client processes it starts, which run the same exe with
// --client.
#pragma once

#include "shared_block_win32.h"

#include <windows.h>

#include <cstdint>
#include <string>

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
};

// The events by which the controller paces the clients: "stop" (stop sending
// and churning, drain what the device sent), "tail" (the device has sent its
// last stretch, which only the broker's reading unasked brings in push mode)
// and "finish" (unregister and end).
std::string EventName(const char* what, uint32_t controller);

// A block of the soak's own that the device reads before each chunk it
// sends: how far each registered client has read the stream. The device holds
// back while the slowest is half a ring behind, so that a client descheduled
// by a busy machine is never overrun; the broker and library are measured,
// not the scheduler.
struct ReaderGate {
    volatile LONG64 consumed[256];  // stream offset up to which client id has checked
    volatile LONG active[256];      // 1 while client id is registered and has found its place
};

// Makes (controller) or opens (client) the gate of the controller's run; its
// View() is the ReaderGate, null on failure.
NamedMapping OpenReaderGate(uint32_t controller, bool create);

// Lines a client writes for the controller.
extern const char* const LINE_REGISTERED;
extern const char* const LINE_DRAINED;
extern const char* const LINE_RESULT;
extern const char* const LINE_ERROR;

std::string RoleName(ClientRole role);
bool ParseClientArgs(int argc, char** argv, ClientArgs& args);
std::string ClientCommandLine(const ClientArgs& args);

// A client process's whole life; its exit code.
int RunSoakClient(const ClientArgs& args);
