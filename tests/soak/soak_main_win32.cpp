// A bounded soak of the broker under load, under wine, on the virtual line
// COM15 (device end COM115) or another one of the wine prefix's lines.
//
// The controller starts the real broker, plays the device at the far end of
// the line (a thread that streams the checkable pattern of soak_stream.h as
// fast as the line takes it, held back only while a registered client is half
// a ring behind, and one that takes and checks every frame the clients send),
// and starts client processes (this exe with --client) that register, query,
// send and tick, two of them registered throughout. With --push the broker is
// started in push mode and nobody ticks it: it must deliver every byte of the
// stream unasked. At the end it checks that
// no byte was lost, altered, repeated or mixed either way, that the broker's
// memory did not grow after warm-up, and prints the figures.
//
//   broker_soak [--push] [--line N] [--seconds N] [--churn N] [--send-gap-us N]
//               [--memory-slack-kb N] [--pull-line N] [--outage-ms N]
//
// --line N: the broker's port is COMN, the device's COM(100+N) (1 to 20).
// --pull-line N (with --push): the line is pulled N times, spread over the
// run, and put back each time once the broker has found it gone and at least
// --outage-ms (default 1500) have passed; nothing the device wrote while the
// line was up may be lost, and every pull must be counted once.
//
// Exit code 0 when every check held, 1 otherwise.
#include "soak_win32.h"

#include <cstdio>
#include <cstring>

std::string EventName(const char* what, uint32_t controller)
{
    return std::string("port_broker_soak_") + what + "_" + std::to_string(controller);
}

NamedMapping OpenReaderGate(uint32_t controller, bool create)
{
    const std::string name = EventName("gate", controller);
    const uint32_t size = static_cast<uint32_t>(sizeof(ReaderGate));
    // Made by the controller, which holds it open for the whole run.
    return create ? NamedMapping::Create(name, size)
                  : NamedMapping::Open(name, size, MappingAccess::ReadWrite);
}

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--client") == 0) {
        ClientArgs args;
        if (!ParseClientArgs(argc, argv, args)) {
            std::fprintf(stderr, "broker_soak: bad client arguments\n");
            return 2;
        }
        return RunSoakClient(args);
    }
    SoakSettings settings;
    if (!ParseSoakSettings(argc, argv, settings)) {
        std::fputs(SOAK_USAGE, stderr);
        return 2;
    }
    return RunSoak(settings);
}
