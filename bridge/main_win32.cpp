// broker_bridge: shares a running broker's port with clients on the network.
#include "bridge_args.h"
#include "bridge_start_win32.h"
#include "exit_status.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // The log often goes to a pipe or a file, which the C runtime would hold
    // back until exit.
    std::setvbuf(stdout, NULL, _IONBF, 0);
    const std::vector<std::string> args(argv + 1, argv + argc);
    BridgeOptions options;
    std::string error;
    if (!ParseBridgeArgs(args, options, error)) {
        std::fprintf(stderr, "broker_bridge: %s\n\n%s", error.c_str(), BridgeUsage().c_str());
        return EXIT_BAD_COMMAND_LINE;
    }
    switch (options.action) {
    case BridgeAction::Help:
        std::fputs(BridgeUsage().c_str(), stdout);
        return EXIT_DONE;
    case BridgeAction::Version:
        std::fputs(BridgeVersionLine().c_str(), stdout);
        return EXIT_DONE;
    default:
        return RunBridge(options);
    }
}
