#include "send_throughput_win32.h"

#include "bench_report.h"
#include "bench_stats.h"
#include "broker_protocol.h"
#include "clock_win32.h"
#include "joined_thread_win32.h"
#include "line_stream_win32.h"

#include <atomic>
#include <stdexcept>

double BareSendRate(const BenchSetup& setup)
{
    LineEnd port(setup.portName), device(setup.deviceName);
    return BareStream(port, device, SEND_BUFFER_SIZE, setup.scale.streamBytes).rate;
}

double BrokerSendRate(const BenchSetup& setup, const SendFunction& send, LineEnd& device)
{
    const std::vector<uint8_t> stream = Stream(setup.scale.streamBytes);
    Collector collector;
    const double start = Seconds();
    JoinedThread reader([&](const std::atomic<bool>& stop) { collector.Run(device, stream.size(), stop); });
    send(stream.data(), stream.size());
    reader.Join();
    if (collector.got != stream.size() || collector.mismatch) {
        throw std::runtime_error("the device did not get every byte sent through the broker");
    }
    return static_cast<double>(stream.size()) / (collector.done - start);
}

void ReportSendRow(const std::string& how, const std::vector<double>& rates, double bareRate)
{
    const double ratio = Median(rates) / bareRate;
    ReportRow("send throughput client→device, " + how, MBps(Median(rates)),
              "bare " + std::to_string(SEND_BUFFER_SIZE) + "-byte WriteFile loop " + MBps(bareRate),
              Fixed(ratio, 3), ">= 0.9", Verdict(ratio >= 0.9));
}
