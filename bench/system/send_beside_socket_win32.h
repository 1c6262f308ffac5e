// The library's send loop to a push broker with and without a loopback
// socket taking a steady stream in the same process: whether wine's socket
// handling alone (the server polling the socket's fd and signalling its
// event, three server requests a recv) lengthens a send's round trip, which
// would hold back any client that serves a network peer, the bridge among
// them. The stream comes from a native sender the caller starts on
// 127.0.0.1, a bounded one that flow control paces to the reads.
#pragma once

#include "bench_setup.h"

#include <cstdint>

// Prints, for each way, the loop's MB/s and its time per 2048-byte request
// in BeginSend, in the wait for the reply, and in the socket's reads; the
// ways taken in turn, round after round, so that they share the minutes.
// Returns the exit status.
int RunSendBesideSocket(const BenchSetup& setup, uint16_t streamPort);
