// The end of a soak: what each party did, checked against what the others
// saw, and the figures. Portable.
#pragma once

#include "broker_log_tally.h"
#include "soak_args.h"
#include "soak_stream.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A client process once it has ended.
struct ClientOutcome {
    ClientArgs args;
    unsigned long exitCode = 0;
    std::string output;  // everything it wrote
};

// The device once it has stopped: what it sent, how long it held back for a
// slow reader, and what it took from the clients.
struct DeviceOutcome {
    uint64_t sent = 0;
    double heldSeconds = 0;
    const FrameChecker* frames = nullptr;
};

// Checks that no byte was lost, altered or repeated either way and that the
// broker's log agrees with the clients and the device, calling fail for each
// fault; then prints the figures of a run of the given length.
void ReportRun(const SoakSettings& settings, double seconds, const std::vector<ClientOutcome>& clients,
               const DeviceOutcome& device, const BrokerLogTally& log,
               const std::function<void(const std::string&)>& fail);
