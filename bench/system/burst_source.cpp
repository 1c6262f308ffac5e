#include "burst_source.h"

#include "bench_setup.h"

#include <stdexcept>
#include <string>

BurstSource LibraryBursts(BrokerClient& client)
{
    return [&client](std::vector<uint8_t>& bytes) {
        RingBurst burst;
        do {
            if (!client.Receive(burst, BENCH_WAIT_MS)) {
                return false;
            }
            // The clients of one thread take each other's notices: what one
            // hands out for those another took belongs to that one's run.
        } while (burst.unannounced);
        if (burst.lost != 0) {
            throw std::runtime_error("the client lost bytes overwritten in the ring: " + std::to_string(burst.lost) +
                                     " of a burst of " + std::to_string(burst.lost + static_cast<int64_t>(burst.bytes.size())));
        }
        bytes.swap(burst.bytes);
        return true;
    };
}
