// The three measurements of a served line, each on clients freshly connected
// and synchronised with the device end: every byte the device writes reaches
// every client, and every byte a client sends reaches the device, in the
// stream's pattern, or the measurement throws std::runtime_error saying
// where it broke. Every wait is bounded: a run that makes no progress for
// 10 s throws.
#pragma once

#include "byte_pattern.h"
#include "line_ends.h"

#include <cstdint>
#include <string>
#include <vector>

// One server of a line: where its TCP clients connect, how they speak, and
// the device end of the line it serves.
struct ServedLine {
    std::string label;
    uint16_t port = 0;
    bool telnet = false;
    std::string devicePath;
    unsigned maxClients = 4;
};

// Connects `count` clients and waits until a marker written at the device
// reaches each of them, then until both ends have been quiet for 200 ms.
std::vector<TcpClient> ConnectSynchronised(const ServedLine& line, DeviceEnd& device, unsigned count);

// Seconds from the first byte written at the device until the last client
// holds all `bytes` of the stream.
double DeviceToClients(DeviceEnd& device, std::vector<TcpClient>& clients, const BytePattern& pattern,
                       uint64_t bytes);

// Seconds from the first byte sent by the first client until the device end
// holds all `bytes` of the stream; the other clients stay connected and idle.
double ClientToDevice(DeviceEnd& device, std::vector<TcpClient>& clients, const BytePattern& pattern,
                      uint64_t bytes);

// Per sample, seconds from just before the device's write of `size` bytes
// until the first and until the last client holds them all.
struct LatencySamples {
    std::vector<double> first;
    std::vector<double> last;
};

// `count` writes, each after the last was delivered and a pause of 1 to 3 ms
// (varied, so that no server's timer lines up with the writes).
void DeviceToClientLatency(DeviceEnd& device, std::vector<TcpClient>& clients, const BytePattern& pattern,
                           unsigned count, size_t size, LatencySamples& into);
