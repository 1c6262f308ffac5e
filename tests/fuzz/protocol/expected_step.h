// What one step must do, as the rules give it, filled in by the models of the
// broker's parts and compared with what the fakes recorded. The log runs on
// over several steps: reading it back costs system calls, so it is compared
// in stretches.
#pragma once

#include "fake_client_platform.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Expected {
    std::string log;
    std::vector<uint32_t> livenessTests;
    std::vector<uint32_t> endLooks;
    std::vector<PostedMessage> attempts;
    size_t sleeps = 0;
    std::vector<std::vector<uint8_t> > writes;
    std::vector<int32_t> readRequests;

    // Keeps the capacity: a step must cost little more than the code it runs.
    void Clear()
    {
        livenessTests.clear();
        endLooks.clear();
        attempts.clear();
        sleeps = 0;
        writes.clear();
        readRequests.clear();
    }
};
