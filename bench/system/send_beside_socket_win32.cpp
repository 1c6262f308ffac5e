#include <winsock2.h>

#include "send_beside_socket_win32.h"

#include "bench_broker_win32.h"
#include "bench_report.h"
#include "bench_stats.h"
#include "broker_client.h"
#include "broker_protocol.h"
#include "clock_win32.h"
#include "joined_thread_win32.h"
#include "line_end_win32.h"
#include "send_throughput_win32.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The bridge reads up to this much a recv and hands it on a request's worth
// at a time.
const int READ_SIZE = 8 * SEND_BUFFER_SIZE;
// The reading thread's pause between reads: a stream of about the bridge's
// rate, 16 KB every 2-3 ms.
const DWORD THREAD_READ_PAUSE_MS = 2;

enum class Way { Alone, ThreadReads, LoopReads };

const char* NameOf(Way way)
{
    switch (way) {
    case Way::Alone:
        return "Send loop alone";
    case Way::ThreadReads:
        return "Send loop, a second thread reading the socket";
    case Way::LoopReads:
        return "Send loop reading the socket after every 8th BeginSend";
    }
    return "";
}

struct Times {
    double begin = 0;  // seconds in BeginSend
    double wait = 0;   // in FinishSend
    double read = 0;   // in the socket's look and recv, on the loop's thread
    long requests = 0;
    long long readBytes = 0;
};

class StreamSocket {
public:
    explicit StreamSocket(uint16_t port)
    {
        WSADATA data;
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
            throw std::runtime_error("WSAStartup failed");
        }
        m_socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_socket == INVALID_SOCKET ||
            connect(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            throw std::runtime_error("no stream on 127.0.0.1:" + std::to_string(port));
        }
        m_event = WSACreateEvent();
        if (m_event == WSA_INVALID_EVENT || WSAEventSelect(m_socket, m_event, FD_READ | FD_CLOSE) != 0) {
            throw std::runtime_error("WSAEventSelect failed");
        }
    }
    ~StreamSocket()
    {
        closesocket(m_socket);
        WSACloseEvent(m_event);
        WSACleanup();
    }
    StreamSocket(const StreamSocket&) = delete;
    StreamSocket& operator=(const StreamSocket&) = delete;

    HANDLE Event() const { return m_event; }

    // As the bridge's turn does: the socket's events, then one recv.
    long long Read()
    {
        WSANETWORKEVENTS events;
        WSAEnumNetworkEvents(m_socket, m_event, &events);
        const int got = recv(m_socket, m_buffer, READ_SIZE, 0);
        return got > 0 ? got : 0;
    }

private:
    SOCKET m_socket = INVALID_SOCKET;
    HANDLE m_event = WSA_INVALID_EVENT;
    char m_buffer[READ_SIZE];
};

void SendTimed(BrokerClient& client, const uint8_t* data, size_t size, StreamSocket* loopReads, Times& times)
{
    for (size_t at = 0; at < size; at += SEND_BUFFER_SIZE) {
        const size_t count = std::min(static_cast<size_t>(SEND_BUFFER_SIZE), size - at);
        const double start = Seconds();
        client.BeginSend(data + at, count);
        const double begun = Seconds();
        if (loopReads != nullptr && times.requests % 8 == 0) {
            times.readBytes += loopReads->Read();
        }
        const double read = Seconds();
        client.FinishSend();
        const double done = Seconds();
        times.begin += begun - start;
        times.read += read - begun;
        times.wait += done - read;
        ++times.requests;
    }
}

std::string Micros(double seconds, long requests)
{
    return Fixed(requests > 0 ? seconds * 1e6 / static_cast<double>(requests) : 0, 1);
}

}  // namespace

int RunSendBesideSocket(const BenchSetup& setup, uint16_t streamPort)
{
    StreamSocket stream(streamPort);
    const Way ways[] = {Way::Alone, Way::ThreadReads, Way::LoopReads};
    std::vector<double> rates[3];
    Times times[3];
    long long threadBytes = 0;
    {
        BenchBroker broker(setup, BrokerMode::Push);
        BrokerClient client(broker.Info());
        LineEnd device(setup.deviceName);
        Drain(device);
        client.Register(1);
        for (int round = 0; round < setup.scale.throughputRuns; ++round) {
            for (int w = 0; w < 3; ++w) {
                const Way way = ways[w];
                Progress(std::string(NameOf(way)) + ", round " + std::to_string(round + 1));
                std::atomic<long long> readByThread(0);
                auto reading = [&](const std::atomic<bool>& stop) {
                    while (!stop) {
                        if (WaitForSingleObject(stream.Event(), 10) == WAIT_OBJECT_0) {
                            readByThread += stream.Read();
                        }
                        Sleep(THREAD_READ_PAUSE_MS);
                    }
                };
                JoinedThread reader(way == Way::ThreadReads ? JoinedThread::Work(reading)
                                                            : [](const std::atomic<bool>&) {});
                rates[w].push_back(BrokerSendRate(
                    setup,
                    [&](const uint8_t* data, size_t size) {
                        SendTimed(client, data, size, way == Way::LoopReads ? &stream : nullptr, times[w]);
                    },
                    device));
                reader.Stop();
                threadBytes += readByThread;
            }
        }
    }
    for (int w = 0; w < 3; ++w) {
        const Times& t = times[w];
        const long long read = ways[w] == Way::ThreadReads ? threadBytes : t.readBytes;
        std::printf("| %s | %s | BeginSend %s us, wait %s us, reads %s us per request | socket %.1f KB per request |\n",
                    NameOf(ways[w]), MBps(Median(rates[w])).c_str(), Micros(t.begin, t.requests).c_str(),
                    Micros(t.wait, t.requests).c_str(), Micros(t.read, t.requests).c_str(),
                    t.requests > 0 ? static_cast<double>(read) / 1024.0 / static_cast<double>(t.requests) : 0.0);
    }
    std::fflush(stdout);
    return 0;
}
