// One way for a client to take the bursts the broker announces, so that each
// receive figure can be taken through the library and through the minimal
// client alike.
#pragma once

#include "broker_client.h"

#include <cstdint>
#include <functional>
#include <vector>

// Takes the next burst that reached the client into bytes; false when none
// came within the benchmark's wait. Throws when bytes were lost.
using BurstSource = std::function<bool(std::vector<uint8_t>& bytes)>;

// Bursts through BrokerClient::Receive, which ticks as its options say. The
// client must outlive the source.
BurstSource LibraryBursts(BrokerClient& client);
