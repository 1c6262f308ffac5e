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

// What the pulls of the line came to (settings.pulls of them), as the device
// and the broker's status block tell it.
struct LineOutages {
    uint64_t lostOnLine = 0;     // stream bytes on the line when it went, written again once it was back
    uint64_t offeredWrites = 0;  // writes the device tried into the gone line, none of them counted as sent
    uint64_t offeredBytes = 0;
    uint64_t failedWrites = 0;   // of those, the ones that failed
    uint32_t lastError = 0;      // of the last that failed
    uint32_t timesLost = 0;      // the status block at the end
    uint32_t timesBack = 0;
    double goneSeconds = 0;      // from each pull until the broker had the line back, in all
};

// The device once it has stopped: the stream it sent (every byte of which
// is to reach the readers registered throughout), how long it held back for
// a slow reader, what it took from the clients, and the outages.
struct DeviceOutcome {
    uint64_t sent = 0;
    double heldSeconds = 0;
    const FrameChecker* frames = nullptr;
    LineOutages line;
};

// Checks that no byte was lost, altered or repeated either way and that the
// broker's log agrees with the clients and the device, calling fail for each
// fault; then prints the figures of a run of the given length.
void ReportRun(const SoakSettings& settings, double seconds, const std::vector<ClientOutcome>& clients,
               const DeviceOutcome& device, const BrokerLogTally& log,
               const std::function<void(const std::string&)>& fail);
