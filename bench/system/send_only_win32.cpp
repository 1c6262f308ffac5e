#include "send_only_win32.h"

#include "bench_broker_win32.h"
#include "broker_client.h"
#include "broker_protocol.h"
#include "line_end_win32.h"
#include "send_throughput_win32.h"

#include <string>
#include <vector>

int RunSendOnly(const BenchSetup& setup)
{
    // The bare loop opens the port end itself, so it goes before the broker.
    const double bareRate = BareSendRate(setup);
    std::vector<double> rates;
    {
        BenchBroker broker(setup, BrokerMode::Push);
        BrokerClient client(broker.Info());
        LineEnd device(setup.deviceName);
        Drain(device);
        client.Register(1);
        Progress("send throughput through the push broker");
        for (int run = 0; run < setup.scale.throughputRuns; ++run) {
            rates.push_back(BrokerSendRate(
                setup, [&](const uint8_t* data, size_t size) { client.Send(data, size); }, device));
        }
    }  // the client unregisters last, and the broker ends
    ReportSendRow("BrokerClient::Send in " + std::to_string(SEND_BUFFER_SIZE) + "-byte requests, push broker",
                  rates, bareRate);
    return 0;
}
