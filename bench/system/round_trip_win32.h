// A request's round trip: the library's query beside a bare post and
// GetMessageA of the same query, and both beside the platform's ping-pong
// between two processes.
#pragma once

#include "bench_broker_win32.h"
#include "bench_setup.h"
#include "broker_client.h"
#include "peer_process_win32.h"

#include <string>

// Times the three in blocks taken in turn, so that a drift of the machine's
// speed falls on all of them, and writes their rows: each against the
// ping-pong, and the library's against the bare query's. `which` names the
// kind of broker in the rows ("" for the one started without options). The
// client must not be registered with a tag the queries ask about.
void ReportRoundTrip(const BenchSetup& setup, const PeerProcess& peer, const BenchBroker& broker,
                     BrokerClient& client, const std::string& which);
