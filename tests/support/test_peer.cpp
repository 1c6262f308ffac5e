// A stand-in for a client process in tests of the Windows side.
//
//   test_peer wait              prints its thread id, then prints every thread
//                               message it gets as "message wParam lParam"
//                               (lParam as signed 32-bit) until WM_BROKER_QUIT
//                               or 60 s pass
//   test_peer exit              prints its thread id and ends
//   test_peer dump-block N S C  opens the block of port N, prints its WritePos
//                               and the C ring bytes from S on, in hex
//   test_peer receive BROKER TAG TOTAL TICK_MS [MARK]
//                               registers with the broker whose main thread is
//                               BROKER under TAG through the client library
//                               (ticking a broker without push every TICK_MS)
//                               and prints "registered"; then takes bursts until
//                               TOTAL bytes of the test pattern are handed out
//                               or told lost, checks every byte handed out,
//                               and prints "received R lost L wrong W"; MARK
//                               only marks its command line
//   test_peer --OPTION ...      a broker that knows no options (one older than
//                               push mode, say): logs the option and ends with -3
#include "broker_client.h"
#include "broker_protocol.h"
#include "broker_session_win32.h"
#include "shared_block_win32.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int Wait()
{
    MSG msg;
    PeekMessageA(&msg, NULL, WM_USER, WM_USER, PM_NOREMOVE);  // makes the queue
    std::printf("%lu\n", static_cast<unsigned long>(GetCurrentThreadId()));
    const UINT_PTR timer = SetTimer(NULL, 0, 60000, NULL);
    while (GetMessageA(&msg, NULL, 0, 0) > 0) {
        if (msg.message == WM_TIMER && msg.wParam == timer) {
            return 3;
        }
        std::printf("%X %X %d\n", msg.message, static_cast<unsigned>(msg.wParam),
                    static_cast<int>(msg.lParam));
        if (msg.message == WM_BROKER_QUIT) {
            return 0;
        }
    }
    return 0;
}

int DumpBlock(int port, int start, int count)
{
    const SharedBlock block = SharedBlock::Open(port, MappingAccess::Read);
    const SharedPortArea* area = block.Area();
    if (area == nullptr) {
        std::printf("%s\n", block.Describe().c_str());
        return 2;
    }
    std::printf("WritePos=%d\n", static_cast<int>(area->WritePos));
    for (int i = 0; i < count; ++i) {
        std::printf("%02X", area->RingData[(start + i) % RING_SIZE]);
    }
    std::printf("\n");
    return 0;
}

// Long enough to outlast a stop of the process by a test.
const uint32_t RECEIVE_IDLE_MS = 60000;

int Receive(uint32_t broker, int tag, uint64_t total, uint32_t tickMs)
{
    ClientOptions options;
    options.tickIntervalMs = tickMs;
    BrokerClient client(broker, options);
    client.Register(static_cast<uint8_t>(tag));
    std::printf("registered\n");
    uint64_t received = 0;
    uint64_t lost = 0;
    uint64_t wrong = 0;
    RingBurst burst;
    while (received + lost < total && client.Receive(burst, RECEIVE_IDLE_MS)) {
        lost += static_cast<uint64_t>(burst.lost);
        const uint64_t first = static_cast<uint64_t>(burst.streamOffset + burst.lost);
        for (size_t i = 0; i < burst.bytes.size(); ++i) {
            wrong += burst.bytes[i] != PatternByte(first + i);
        }
        received += burst.bytes.size();
    }
    std::printf("received %llu lost %llu wrong %llu\n", static_cast<unsigned long long>(received),
                static_cast<unsigned long long>(lost), static_cast<unsigned long long>(wrong));
    return received + lost == total ? 0 : 4;
}

}  // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, NULL, _IONBF, 0);
    if (argc >= 2 && std::strcmp(argv[1], "wait") == 0) {
        return Wait();
    }
    if (argc >= 2 && std::strcmp(argv[1], "exit") == 0) {
        std::printf("%lu\n", static_cast<unsigned long>(GetCurrentThreadId()));
        return 0;
    }
    if (argc >= 5 && std::strcmp(argv[1], "dump-block") == 0) {
        return DumpBlock(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    }
    if (argc >= 6 && std::strcmp(argv[1], "receive") == 0) {
        try {
            return Receive(static_cast<uint32_t>(std::strtoul(argv[2], NULL, 10)), std::atoi(argv[3]),
                           std::strtoull(argv[4], NULL, 10), static_cast<uint32_t>(std::atoi(argv[5])));
        } catch (const ClientError& error) {
            std::printf("client error: %s\n", error.what());
            return 5;
        }
    }
    if (argc >= 2 && std::strncmp(argv[1], "--", 2) == 0) {
        std::printf("Unknown option: %s\n", argv[1]);
        return EXIT_UNKNOWN_OPTION;
    }
    std::fprintf(stderr, "usage: test_peer wait | exit | dump-block PORT START COUNT"
                         " | receive BROKER TAG TOTAL TICK_MS [MARK] | --OPTION\n");
    return 2;
}
