#include "send_split.h"

#include "shared_port_area.h"

#include <algorithm>

std::vector<SendRequest> SplitIntoRequests(size_t size)
{
    const size_t most = static_cast<size_t>(SEND_BUFFER_SIZE);
    std::vector<SendRequest> requests;
    requests.reserve((size + most - 1) / most);
    for (size_t offset = 0; offset < size; offset += most) {
        requests.push_back(SendRequest{offset, static_cast<int32_t>(std::min(most, size - offset))});
    }
    return requests;
}
