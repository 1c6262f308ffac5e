// What a broker spends while its line is silent and its registered clients
// wait for data in BrokerClient::Receive: a broker without push is ticked by
// each of them all the while; a push broker should not wake at all.
#pragma once

#include "bench_setup.h"

// Starts a broker of each kind in turn, with `clients` client threads each
// registered under a tag of its own and waiting in Receive with the library's
// default tick interval, takes the broker's CPU time and its log over
// setup.scale.silenceSeconds of silence, and writes the row. Throws when a
// client cannot register or a burst arrives on the silent line.
void ReportIdleCosts(const BenchSetup& setup, int clients);
