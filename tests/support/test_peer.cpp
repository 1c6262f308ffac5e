// A stand-in for a client process in tests of the Windows side.
//
//   test_peer wait              prints its thread id, then prints every thread
//                               message it gets as "message wParam lParam"
//                               (lParam as signed 32-bit) until WM_BROKER_QUIT
//                               or 60 s pass
//   test_peer exit              prints its thread id and ends
//   test_peer dump-block N S C  opens the block of port N, prints its WritePos
//                               and the C ring bytes from S on, in hex
//   test_peer --OPTION ...      a broker that knows no options (one older than
//                               push mode, say): logs the option and ends with -3
#include "broker_protocol.h"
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
    if (argc >= 2 && std::strncmp(argv[1], "--", 2) == 0) {
        std::printf("Unknown option: %s\n", argv[1]);
        return EXIT_UNKNOWN_OPTION;
    }
    std::fprintf(stderr, "usage: test_peer wait | exit | dump-block PORT START COUNT | --OPTION\n");
    return 2;
}
