#include "receive_throughput_win32.h"

#include "bench_clock_win32.h"
#include "bench_report.h"
#include "bench_stats.h"
#include "line_stream_win32.h"

#include <cstdint>
#include <stdexcept>
#include <thread>

namespace {

const size_t DEVICE_PIECE = 4096;  // the device's writes

}  // namespace

double BareReceiveRate(const BenchSetup& setup)
{
    LineEnd port(setup.portName), device(setup.deviceName);
    return BareStreamRate(device, port, DEVICE_PIECE, setup.scale.streamBytes);
}

void MeasureBrokerReceive(const BenchSetup& setup, const BurstSource& next, LineEnd& device, ReceiveRates& into)
{
    const std::vector<uint8_t> stream = Stream(setup.scale.streamBytes);
    const double start = Seconds();
    std::thread writer([&] { WritePieces(device, stream, DEVICE_PIECE); });
    size_t got = 0;
    size_t bursts = 0;
    bool bad = false;
    std::vector<uint8_t> bytes;
    while (got < stream.size()) {
        if (!next(bytes)) {
            break;
        }
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] != StreamByte(got + i)) {
                bad = true;
            }
        }
        got += bytes.size();
        ++bursts;
    }
    const double end = Seconds();
    writer.join();
    if (got != stream.size() || bad) {
        throw std::runtime_error("the client lost or garbled bytes: " + std::to_string(got) + " of " +
                                 std::to_string(stream.size()));
    }
    into.rates.push_back(static_cast<double>(stream.size()) / (end - start));
    into.bursts = bursts;
}

void ReportReceiveRow(const BenchSetup& setup, const std::string& how, const ReceiveRates& rates,
                      double bareRate)
{
    const double ratio = Median(rates.rates) / bareRate;
    ReportRow("receive throughput device→client, " + how + " (" +
                  std::to_string(setup.scale.streamBytes / rates.bursts) + " bytes a burst)",
              MBps(Median(rates.rates)), "bare read loop " + MBps(bareRate), Fixed(ratio, 3), ">= 0.95",
              Verdict(ratio >= 0.95));
}
