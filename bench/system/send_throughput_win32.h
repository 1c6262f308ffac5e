// Send throughput, client to device: the stream handed to a client until the
// device end has every byte, beside a bare write loop at the port end in
// pieces of the send buffer's size.
#pragma once

#include "bench_setup.h"
#include "line_end_win32.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The bare write loop's bytes per second. Opens the port end itself, so no
// broker may hold it.
double BareSendRate(const BenchSetup& setup);

// One way for a client to send, through the library or the minimal client.
using SendFunction = std::function<void(const uint8_t* data, size_t size)>;

// Bytes per second from handing `send` the stream until the device end has
// all of it. Throws when a byte was lost or garbled.
double BrokerSendRate(const BenchSetup& setup, const SendFunction& send, LineEnd& device);

void ReportSendRow(const std::string& how, const std::vector<double>& rates, double bareRate);
