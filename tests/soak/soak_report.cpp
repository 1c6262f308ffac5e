#include "soak_report.h"

#include "soak_result.h"

#include <cstdio>

namespace {

std::string Who(const ClientArgs& args)
{
    return "client " + std::to_string(args.id) + " (" + RoleName(args.role) + ")";
}

// The sums over every client.
struct Totals {
    unsigned long long frames = 0, frameBytes = 0, cycles = 0, queries = 0, registrations = 0, refusals = 0;
    unsigned long long unsent = 0, cutShort = 0;
    unsigned long long lostFrames = 0, lostFrameBytes = 0;  // with the line, at the device
    unsigned long long deviceToClientsLost = 0;
    long maxLag = 0;
};

// One client's counts against the device's: a client adds to the totals
// only once its own line has been read.
void CheckClient(const ClientOutcome& client, const DeviceOutcome& device, Totals& totals,
                 const std::function<void(const std::string&)>& fail)
{
    const std::string who = Who(client.args);
    const size_t error = client.output.find(LINE_ERROR);
    if (error != std::string::npos) {
        fail(client.output.substr(error, client.output.find('\n', error) - error));
    }
    if (client.exitCode != 0) {
        fail(who + " ended with exit code " + std::to_string(client.exitCode));
    }
    ClientCounts result;
    if (!ParseResult(client.output, result)) {
        fail(who + " gave no result line");
        return;
    }
    totals.frames += result.frames;
    totals.frameBytes += result.sentBytes;
    totals.unsent += result.unsent;
    totals.cutShort += result.cutShort;
    totals.cycles += result.cycles;
    totals.queries += result.queries;
    totals.registrations += result.registrations;
    totals.refusals += result.refusals;
    if (result.maxLag > totals.maxLag) {
        totals.maxLag = result.maxLag;
    }
    const uint8_t id = static_cast<uint8_t>(client.args.id);
    const FrameChecker& frames = *device.frames;
    // Only a pulled line may have taken frames with it (the checker lets
    // none go missing anywhere else).
    totals.lostFrames += frames.LostFramesOf(id);
    totals.lostFrameBytes += frames.LostBytesOf(id);
    if (frames.FramesOf(id) + frames.LostFramesOf(id) != result.frames ||
        frames.BytesOf(id) + frames.LostBytesOf(id) != result.sentBytes) {
        std::string lost;
        if (frames.LostFramesOf(id) != 0) {
            lost = " and lost " + std::to_string(frames.LostFramesOf(id)) + " of " +
                   std::to_string(frames.LostBytesOf(id)) + " bytes with the line";
        }
        fail(who + " sent " + std::to_string(result.frames) + " frames of " + std::to_string(result.sentBytes) +
             " bytes, the device took " + std::to_string(frames.FramesOf(id)) + " whole ones of " +
             std::to_string(frames.BytesOf(id)) + " bytes" + lost);
    }
    if (result.lost != 0) {
        fail(who + " was told of " + std::to_string(result.lost) + " lost bytes");
    }
    if (client.args.role != ClientRole::Churn) {
        // Registered before the first byte and until after the last.
        if (result.received != device.sent || result.firstOffset != 0) {
            fail(who + " received " + std::to_string(result.received) + " bytes from stream offset " +
                 std::to_string(result.firstOffset) + "; the device sent " + std::to_string(device.sent));
        }
        const unsigned long long missing = device.sent > result.received ? device.sent - result.received : 0;
        if (missing > totals.deviceToClientsLost) {
            totals.deviceToClientsLost = missing;
        }
    }
}

// The broker's log against what the device and the clients did.
void CheckLog(const SoakSettings& settings, const BrokerLogTally& log, const DeviceOutcome& device,
              const Totals& totals, const std::function<void(const std::string&)>& fail)
{
    if (log.readBytes != device.sent) {
        fail("the broker logged reading " + std::to_string(log.readBytes) + " bytes; the device sent " +
             std::to_string(device.sent));
    }
    if (log.sends != totals.frames + totals.unsent) {
        fail("the broker logged " + std::to_string(log.sends) + " send requests; the clients made " +
             std::to_string(totals.frames + totals.unsent));
    }
    if (log.registers != totals.registrations + totals.refusals) {
        fail("the broker logged " + std::to_string(log.registers) + " registration requests; the clients made " +
             std::to_string(totals.registrations + totals.refusals));
    }
    if (settings.push && log.ticks != 0) {
        fail("the push broker was ticked " + std::to_string(log.ticks) + " times; nobody needs to tick it");
    }
    for (const std::string& fault : log.faults) {
        fail("broker log: " + fault);
    }
}

// Every pull counted once, by the broker's log and by its status block, and
// each outage answered a send with nothing written.
void CheckOutages(const SoakSettings& settings, const BrokerLogTally& log, const LineOutages& line,
                  const Totals& totals, const std::function<void(const std::string&)>& fail)
{
    const uint64_t pulls = static_cast<uint64_t>(settings.pulls);
    if (log.linesLost != pulls || log.linesBack != pulls) {
        fail("the line was pulled " + std::to_string(pulls) + " times; the broker logged it lost " +
             std::to_string(log.linesLost) + " times and back " + std::to_string(log.linesBack) + " times");
    }
    if (pulls != 0 && (line.timesLost != pulls || line.timesBack != pulls)) {
        fail("the line was pulled " + std::to_string(pulls) + " times; the broker's status block says lost " +
             std::to_string(line.timesLost) + " times and back " + std::to_string(line.timesBack) + " times");
    }
    if (totals.unsent < pulls) {
        fail(std::to_string(totals.unsent) + " sends were answered with nothing written in " +
             std::to_string(pulls) + " outages");
    }
    // Every send the broker handled while the line was gone, and every one
    // whose write found it gone, and no other, is answered with nothing
    // written.
    const uint64_t unwritable = log.sendsWhileDown + log.lossWriteErrors;
    if (totals.unsent != unwritable) {
        fail("the clients had " + std::to_string(totals.unsent) + " sends answered with nothing written; the " +
             "broker logged " + std::to_string(log.sendsWhileDown) + " while the line was gone and " +
             std::to_string(log.lossWriteErrors) + " writes that found it gone");
    }
}

void PrintFigures(const SoakSettings& settings, double seconds, size_t clients, const DeviceOutcome& device,
                  const BrokerLogTally& log, const Totals& totals, unsigned long long clientsToDeviceLost)
{
    const uint64_t requests = log.Requests();
    std::printf("duration %.1f s streaming; %zu client processes (%d churn), %llu churn registrations\n", seconds,
                clients, settings.churn, totals.cycles);
    std::printf("requests handled by the broker: %llu (%.0f/s): %llu sends, %llu ticks, %llu queries, "
                "%llu registrations, %llu unregistrations\n",
                static_cast<unsigned long long>(requests), static_cast<double>(requests) / seconds,
                static_cast<unsigned long long>(log.sends), static_cast<unsigned long long>(log.ticks),
                static_cast<unsigned long long>(log.queries), static_cast<unsigned long long>(log.registers),
                static_cast<unsigned long long>(log.unregisters));
    std::printf("device -> clients: %llu bytes (%.2f MB/s) in %llu broker reads, each byte checked by 2 "
                "clients registered throughout and by the churn clients registered at the time\n",
                static_cast<unsigned long long>(device.sent), static_cast<double>(device.sent) / seconds / 1e6,
                static_cast<unsigned long long>(log.reads));
    std::printf("clients -> device: %llu frames, %llu bytes (%.2f MB/s, %.0f sends/s)\n", totals.frames,
                totals.frameBytes, static_cast<double>(totals.frameBytes) / seconds / 1e6,
                static_cast<double>(totals.frames) / seconds);
    if (settings.pulls != 0) {
        const LineOutages& line = device.line;
        std::printf("line pulled %d times, gone %.1f s in all (from each pull until the broker had it back); "
                    "the broker logged it lost %llu and back %llu times, its status block says %u and %u\n",
                    settings.pulls, line.goneSeconds, static_cast<unsigned long long>(log.linesLost),
                    static_cast<unsigned long long>(log.linesBack), line.timesLost, line.timesBack);
        std::printf("at the pulls: %llu stream bytes were on the line and went with it (written again once it "
                    "was back); %llu frames of %llu bytes went with it (%llu of them cut short by the port); "
                    "%llu port errors logged as the broker found it gone\n",
                    static_cast<unsigned long long>(line.lostOnLine), totals.lostFrames, totals.lostFrameBytes,
                    totals.cutShort, static_cast<unsigned long long>(log.lossErrors));
        std::printf("while gone: %llu sends answered with nothing written (each sent again later); the device "
                    "offered %llu writes of %llu bytes to the gone line, %llu failed (last error %u), none "
                    "counted as sent\n",
                    totals.unsent, static_cast<unsigned long long>(line.offeredWrites),
                    static_cast<unsigned long long>(line.offeredBytes),
                    static_cast<unsigned long long>(line.failedWrites), line.lastError);
    }
    std::printf("checks of tags: %llu queries and %llu refused registrations by churn clients\n", totals.queries,
                totals.refusals);
    std::printf("furthest any client fell behind the broker: %ld of %d ring bytes; the device waited "
                "%.1f s in all for the slowest reader\n",
                totals.maxLag, static_cast<int>(WIRE_RING_SIZE), device.heldSeconds);
    std::printf("bytes lost%s: device -> clients %llu, clients -> device %llu\n",
                settings.pulls != 0 ? " outside the outages" : "", totals.deviceToClientsLost,
                clientsToDeviceLost);
    if (log.postErrors != 0) {
        std::printf("broker post retries: %llu\n", static_cast<unsigned long long>(log.postErrors));
    }
}

}  // namespace

void ReportRun(const SoakSettings& settings, double seconds, const std::vector<ClientOutcome>& clients,
               const DeviceOutcome& device, const BrokerLogTally& log,
               const std::function<void(const std::string&)>& fail)
{
    Totals totals;
    for (const ClientOutcome& client : clients) {
        CheckClient(client, device, totals, fail);
    }
    const FrameChecker& frames = *device.frames;
    if (frames.Failed()) {
        fail("device: " + frames.Error());
    }
    if (frames.Partial() != 0) {
        fail("device: " + std::to_string(frames.Partial()) + " bytes of an unfinished frame at the end");
    }
    const unsigned long long arrivedOrLost = frames.Bytes() + totals.lostFrameBytes;
    const unsigned long long clientsToDeviceLost =
        totals.frameBytes > arrivedOrLost ? totals.frameBytes - arrivedOrLost : 0;
    CheckLog(settings, log, device, totals, fail);
    CheckOutages(settings, log, device.line, totals, fail);
    PrintFigures(settings, seconds, clients.size(), device, log, totals, clientsToDeviceLost);
}
