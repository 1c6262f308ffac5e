// How a send of any length becomes send requests: the broker writes at most
// SendBuffer's 2048 bytes per request and does not check the count it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct SendRequest {
    size_t offset;  // into the caller's data
    int32_t count;  // 1..SEND_BUFFER_SIZE
};

// The requests for size bytes, in order; none for size 0.
std::vector<SendRequest> SplitIntoRequests(size_t size);
