// broker_bridge: shares a running broker's port with clients on the network.
#include "bridge_args.h"
#include "bridge_start_win32.h"
#include "program_main.h"

int main(int argc, char** argv)
{
    return RunClientProgram(argc, argv, BridgeProgram(), ParseBridgeArgs, RunBridge);
}
