#include "line_measures.h"

#include "telnet_output.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <chrono>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <thread>

namespace {
using Clock = std::chrono::steady_clock;

const double STALL_SECONDS = 10.0;
const size_t WRITE_CHUNK = 64 * 1024;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Throws once nothing has moved for STALL_SECONDS.
class StallGuard {
public:
    explicit StallGuard(const char* what) : m_what(what), m_last(Clock::now()) {}
    void Moved() { m_last = Clock::now(); }
    void Check(const std::string& state) const
    {
        if (SecondsSince(m_last) > STALL_SECONDS) {
            throw std::runtime_error(std::string(m_what) + ": nothing moved for 10 s (" + state + ")");
        }
    }

private:
    const char* m_what;
    Clock::time_point m_last;
};

void Poll(std::vector<pollfd>& fds, int timeoutMs)
{
    if (poll(fds.data(), fds.size(), timeoutMs) < 0 && errno != EINTR) {
        throw std::runtime_error("poll failed");
    }
}

// A receiver's place in the stream: takes what it read, checked byte by byte.
class CheckedStream {
public:
    CheckedStream(const BytePattern& pattern, uint64_t end, std::string who)
        : m_pattern(&pattern), m_end(end), m_who(std::move(who)) {}

    void Take(const std::vector<uint8_t>& bytes)
    {
        if (bytes.empty()) {
            return;
        }
        if (m_position + bytes.size() > m_end) {
            throw std::runtime_error(m_who + " got " + std::to_string(m_position + bytes.size() - m_end) +
                                     " bytes more than were sent");
        }
        const uint64_t wrong = m_pattern->FirstMismatch(m_position, bytes.data(), bytes.size());
        if (wrong != m_position + bytes.size()) {
            throw std::runtime_error(m_who + ": byte " + std::to_string(wrong) +
                                     " of the stream is not the one sent (bytes lost, doubled or changed)");
        }
        m_position += bytes.size();
    }
    uint64_t Position() const { return m_position; }
    bool Complete() const { return m_position == m_end; }

private:
    const BytePattern* m_pattern;
    uint64_t m_end;
    std::string m_who;
    uint64_t m_position = 0;
};

std::string ClientName(size_t index) { return "client " + std::to_string(index + 1); }

void ReadClient(TcpClient& client, size_t index, std::vector<uint8_t>& into)
{
    into.clear();
    if (!client.ReadWaiting(into)) {
        throw std::runtime_error("the server closed the connection of " + ClientName(index));
    }
}

bool Contains(const std::vector<uint8_t>& haystack, const std::string& needle)
{
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

// Reads and drops whatever reaches either end until both have been quiet
// for 200 ms (at most 10 s).
void DrainQuiet(DeviceEnd& device, std::vector<TcpClient>& clients)
{
    std::vector<uint8_t> scratch;
    const Clock::time_point start = Clock::now();
    Clock::time_point quietSince = start;
    while (SecondsSince(quietSince) < 0.2) {
        if (SecondsSince(start) > STALL_SECONDS) {
            throw std::runtime_error("the line did not fall quiet within 10 s");
        }
        std::vector<pollfd> fds{{device.Fd(), POLLIN, 0}};
        for (const TcpClient& client : clients) {
            fds.push_back({client.Fd(), POLLIN, 0});
        }
        Poll(fds, 50);
        scratch.clear();
        bool moved = device.ReadWaiting(scratch) > 0;
        for (size_t i = 0; i < clients.size(); ++i) {
            ReadClient(clients[i], i, scratch);
            moved = moved || !scratch.empty();
        }
        if (moved) {
            quietSince = Clock::now();
        }
    }
}
// Writes the stream at the device end from a thread of its own: in one
// thread with the clients' reads, each pty write waited on the reads and the
// line ran at a fraction of its speed (a bare socat relay measured 1.5 MB/s
// that way, against 35 MB/s for a writer on its own).
class DeviceWriter {
public:
    DeviceWriter(DeviceEnd& device, const BytePattern& pattern, uint64_t bytes)
        : m_thread([this, &device, &pattern, bytes] { Run(device, pattern, bytes); }) {}
    ~DeviceWriter()
    {
        m_stop = true;
        m_thread.join();
    }
    DeviceWriter(const DeviceWriter&) = delete;
    DeviceWriter& operator=(const DeviceWriter&) = delete;

    uint64_t Written() const { return m_written; }
    void ThrowIfFailed()
    {
        if (m_failed) {
            std::rethrow_exception(m_failure);
        }
    }

private:
    void Run(DeviceEnd& device, const BytePattern& pattern, uint64_t bytes)
    {
        try {
            std::vector<uint8_t> chunk(WRITE_CHUNK);
            while (m_written < bytes && !m_stop) {
                const size_t size = static_cast<size_t>(std::min<uint64_t>(WRITE_CHUNK, bytes - m_written));
                pattern.Fill(m_written, chunk.data(), size);
                size_t done = 0;
                while (done < size && !m_stop) {
                    const size_t put = device.WriteSome(chunk.data() + done, size - done);
                    done += put;
                    m_written += put;
                    if (put == 0) {
                        pollfd room{device.Fd(), POLLOUT, 0};
                        poll(&room, 1, 100);
                    }
                }
            }
        } catch (...) {
            m_failure = std::current_exception();
            m_failed = true;
        }
    }

    std::atomic<bool> m_stop{false};
    std::atomic<uint64_t> m_written{0};
    std::atomic<bool> m_failed{false};
    std::exception_ptr m_failure;
    std::thread m_thread;
};
}  // namespace

std::vector<TcpClient> ConnectSynchronised(const ServedLine& line, DeviceEnd& device, unsigned count)
{
    static unsigned nonce = 0;
    std::vector<TcpClient> clients;
    for (unsigned i = 0; i < count; ++i) {
        clients.emplace_back(line.port, line.telnet);
    }
    const std::string marker = "\x01sync-" + std::to_string(++nonce) + "\x02";
    std::vector<std::vector<uint8_t>> seen(clients.size());
    std::vector<uint8_t> chunk;
    const Clock::time_point start = Clock::now();
    Clock::time_point lastMarker = start - std::chrono::seconds(1);
    for (;;) {
        size_t synchronised = 0;
        for (size_t i = 0; i < clients.size(); ++i) {
            ReadClient(clients[i], i, chunk);
            seen[i].insert(seen[i].end(), chunk.begin(), chunk.end());
            if (Contains(seen[i], marker)) {
                ++synchronised;
            }
        }
        if (synchronised == clients.size()) {
            break;
        }
        if (SecondsSince(start) > 15.0) {
            throw std::runtime_error(line.label + ": " + std::to_string(clients.size() - synchronised) + " of " +
                                     std::to_string(clients.size()) +
                                     " clients had no byte from the device within 15 s");
        }
        if (SecondsSince(lastMarker) > 0.1) {
            device.WriteAll(reinterpret_cast<const uint8_t*>(marker.data()), marker.size());
            lastMarker = Clock::now();
        }
        // Bytes a client sent before (a measurement cut short) must not
        // back up in front of the device's markers.
        chunk.clear();
        device.ReadWaiting(chunk);
        std::vector<pollfd> fds{{device.Fd(), POLLIN, 0}};
        for (const TcpClient& client : clients) {
            fds.push_back({client.Fd(), POLLIN, 0});
        }
        Poll(fds, 20);
    }
    DrainQuiet(device, clients);
    return clients;
}

double DeviceToClients(DeviceEnd& device, std::vector<TcpClient>& clients, const BytePattern& pattern,
                       uint64_t bytes)
{
    std::vector<CheckedStream> streams;
    for (size_t i = 0; i < clients.size(); ++i) {
        streams.emplace_back(pattern, bytes, ClientName(i));
    }
    std::vector<uint8_t> in;
    StallGuard guard("device to clients");
    const Clock::time_point start = Clock::now();
    DeviceWriter writer(device, pattern, bytes);
    for (;;) {
        const bool allHave = std::all_of(streams.begin(), streams.end(),
                                         [](const CheckedStream& s) { return s.Complete(); });
        if (allHave) {
            return SecondsSince(start);
        }
        writer.ThrowIfFailed();
        guard.Check("written " + std::to_string(writer.Written()) + ", the first client has " +
                    std::to_string(streams[0].Position()));
        std::vector<pollfd> fds;
        for (const TcpClient& client : clients) {
            fds.push_back({client.Fd(), POLLIN, 0});
        }
        Poll(fds, 100);
        for (size_t i = 0; i < clients.size(); ++i) {
            if (fds[i].revents != 0) {
                ReadClient(clients[i], i, in);
                streams[i].Take(in);
                if (!in.empty()) {
                    guard.Moved();
                }
            }
        }
    }
}

double ClientToDevice(DeviceEnd& device, std::vector<TcpClient>& clients, const BytePattern& pattern,
                      uint64_t bytes)
{
    TcpClient& sender = clients.front();
    CheckedStream atDevice(pattern, bytes, "the device");
    std::vector<uint8_t> plain(WRITE_CHUNK);
    std::vector<uint8_t> wire;
    size_t wireStart = 0;
    uint64_t taken = 0;
    std::vector<uint8_t> in;
    StallGuard guard("client to device");
    const Clock::time_point start = Clock::now();
    while (!atDevice.Complete()) {
        guard.Check("sent " + std::to_string(taken) + ", the device has " + std::to_string(atDevice.Position()));
        if (wireStart == wire.size() && taken < bytes) {
            const size_t size = static_cast<size_t>(std::min<uint64_t>(WRITE_CHUNK, bytes - taken));
            pattern.Fill(taken, plain.data(), size);
            wire.clear();
            if (sender.Telnet()) {
                AppendEscaped(plain.data(), size, wire);
            } else {
                wire.assign(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(size));
            }
            wireStart = 0;
            taken += size;
        }
        if (wireStart < wire.size()) {
            const size_t put = sender.WriteSome(wire.data() + wireStart, wire.size() - wireStart);
            wireStart += put;
            if (put > 0) {
                guard.Moved();
            }
        }
        std::vector<pollfd> fds{{device.Fd(), POLLIN, 0}};
        for (const TcpClient& client : clients) {
            fds.push_back({client.Fd(), POLLIN, 0});
        }
        if (wireStart < wire.size()) {
            fds[1].events |= POLLOUT;
        }
        Poll(fds, 100);
        in.clear();
        if (device.ReadWaiting(in) > 0) {
            atDevice.Take(in);
            guard.Moved();
        }
        // Nothing is due to the clients; what a server sends them anyway
        // (telnet option talk) is read so that it cannot fill their windows.
        for (size_t i = 0; i < clients.size(); ++i) {
            if (fds[i + 1].revents & POLLIN) {
                ReadClient(clients[i], i, in);
            }
        }
    }
    return SecondsSince(start);
}

void DeviceToClientLatency(DeviceEnd& device, std::vector<TcpClient>& clients, const BytePattern& pattern,
                           unsigned count, size_t size, LatencySamples& into)
{
    std::vector<CheckedStream> streams;
    for (size_t i = 0; i < clients.size(); ++i) {
        streams.emplace_back(pattern, static_cast<uint64_t>(count) * size, ClientName(i));
    }
    std::vector<uint8_t> sample(size);
    std::vector<uint8_t> in;
    uint32_t pause = 12345;
    for (unsigned k = 0; k < count; ++k) {
        const uint64_t position = static_cast<uint64_t>(k) * size;
        pattern.Fill(position, sample.data(), size);
        const Clock::time_point written = Clock::now();
        device.WriteAll(sample.data(), size);
        double first = -1.0;
        double last = -1.0;
        std::vector<bool> done(clients.size(), false);
        size_t left = clients.size();
        while (left > 0) {
            if (SecondsSince(written) > STALL_SECONDS) {
                throw std::runtime_error("latency sample " + std::to_string(k) + ": " + std::to_string(left) +
                                         " clients lacked its bytes after 10 s");
            }
            std::vector<pollfd> fds;
            for (const TcpClient& client : clients) {
                fds.push_back({client.Fd(), POLLIN, 0});
            }
            Poll(fds, 100);
            for (size_t i = 0; i < clients.size(); ++i) {
                if (fds[i].revents == 0) {
                    continue;
                }
                ReadClient(clients[i], i, in);
                streams[i].Take(in);
                if (!done[i] && streams[i].Position() >= position + size) {
                    const double took = SecondsSince(written);
                    done[i] = true;
                    --left;
                    first = first < 0 ? took : first;
                    last = took;
                }
            }
        }
        into.first.push_back(first);
        into.last.push_back(last);
        pause = pause * 1103515245u + 12345u;
        std::this_thread::sleep_for(std::chrono::microseconds(1000 + (pause >> 8) % 2000));
    }
}
