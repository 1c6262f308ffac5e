// The soak's two halves in one exe: the controller (broker, device, checks,
// figures) and the client processes it starts, which run the same exe with
// --client. What the two share on Windows: the events by which the controller
// paces the clients, and the gate through which the clients hold the device
// back.
#pragma once

#include "shared_block_win32.h"
#include "soak_args.h"

#include <windows.h>

#include <cstdint>
#include <string>

// The events by which the controller paces the clients: "stop" (stop sending
// and churning, drain what the device sent), "tail" (the device has sent its
// last stretch, which only the broker's reading unasked brings in push mode)
// and "finish" (unregister and end).
std::string EventName(const char* what, uint32_t controller);

// A block of the soak's own that the device reads before each chunk it
// sends: how far each registered client has read the stream. The device holds
// back while the slowest is half a ring behind, so that a client descheduled
// by a busy machine is never overrun; the broker and library are measured,
// not the scheduler. The controller also reads in it whether a send was
// answered with nothing written while it holds the line pulled.
struct ReaderGate {
    volatile LONG64 consumed[256];  // stream offset up to which client id has checked
    volatile LONG active[256];      // 1 while client id is registered and has found its place
    volatile LONG unsentSends;      // sends answered with nothing written, by every client
};

// Makes (controller) or opens (client) the gate of the controller's run; its
// View() is the ReaderGate, null on failure.
NamedMapping OpenReaderGate(uint32_t controller, bool create);

// The controller's whole run; its exit code (0 when every check held).
int RunSoak(const SoakSettings& settings);

// A client process's whole life; its exit code.
int RunSoakClient(const ClientArgs& args);
