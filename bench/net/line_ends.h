// The two ends the benchmark holds of a served line, natively: the device's
// end of the pty pair, and TCP clients of the server that shares the line.
// Both are non-blocking; every failure throws std::runtime_error with errno's
// text.
#pragma once

#include "owned_fd.h"
#include "telnet_client_codec.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The far end of a pty pair, set raw (no echo, no line discipline, 8 bits)
// as a device's own line would be.
class DeviceEnd {
public:
    explicit DeviceEnd(const std::string& path);

    int Fd() const { return m_fd.Get(); }
    // Appends what waits to out; 0 when nothing does.
    size_t ReadWaiting(std::vector<uint8_t>& out);
    // As much of bytes as the pty takes now.
    size_t WriteSome(const uint8_t* bytes, size_t count);
    // Writes every byte, waiting for room as long as it takes, up to 10 s.
    void WriteAll(const uint8_t* bytes, size_t count);

private:
    OwnedFd m_fd;
};

// A client connected to 127.0.0.1:port with Nagle off, speaking raw bytes or
// telnet (its data decoded on the way in, escaped on the way out).
class TcpClient {
public:
    TcpClient(uint16_t port, bool telnet);

    int Fd() const { return m_fd.Get(); }
    bool Telnet() const { return m_telnet; }
    // Appends the data among what waits to out. False once the server has
    // closed the connection.
    bool ReadWaiting(std::vector<uint8_t>& out);
    // As much of the (already escaped) bytes as the socket takes now.
    size_t WriteSome(const uint8_t* bytes, size_t count);

private:
    OwnedFd m_fd;
    bool m_telnet;
    TelnetDecoder m_decoder;
    std::vector<uint8_t> m_wire;
};
