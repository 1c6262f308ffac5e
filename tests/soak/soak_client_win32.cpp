// The client processes of the soak. Each sends frames through the broker and
// checks every burst it is told of against the device's stream; what it saw
// goes back to the controller as one result line. The anchor and the churn
// clients read through the library's Receive; the watcher (soak_watcher_win32.cpp)
// takes the broker's notifications itself.
#include "soak_client_parts_win32.h"

#include "ring_reader.h"
#include "wire_ring.h"

#include <windows.h>

#include <string>
#include <thread>

namespace {

// Churn clients query held tags (which costs the broker a liveness wait)
// only every so many cycles.
const int HELD_TAG_CHECK_EVERY = 8;

// One burst that the library handed over: it must be whole and the stream's next.
void TakeBurst(BrokerClient& client, const RingBurst& burst, StreamChecker& checker, const ClientRun& run)
{
    ClientCounts& counters = run.counts;
    if (burst.lost > 0) {
        counters.lost += burst.lost;
        throw SoakFailure("overrun: " + std::to_string(burst.lost) + " bytes of the burst at ring offset " +
                          std::to_string(burst.start) + " were overwritten before this client read them");
    }
    run.seat.Check(checker, burst.start, burst.bytes.data(), burst.bytes.size());
    counters.received += burst.bytes.size();
    ++counters.bursts;
    const int32_t end = WireRingAdvance(burst.start, burst.count);
    const int32_t lag = WireRingDistance(end, client.WritePos());
    if (lag > counters.maxLag) {
        counters.maxLag = lag;
    }
}

// Takes every burst already announced, without waiting.
void TakeAnnounced(BrokerClient& client, StreamChecker& checker, const ClientRun& run)
{
    RingBurst burst;
    while (client.Receive(burst, 0)) {
        TakeBurst(client, burst, checker, run);
    }
}

// Takes bursts until the device has sent its last stretch and none has come
// for QUIET_MS since; Receive ticks a broker that needs it.
void Drain(BrokerClient& client, StreamChecker& checker, const ClientRun& run)
{
    const DWORD start = GetTickCount();
    DWORD lastBurst = start;
    bool tailSent = false;
    RingBurst burst;
    while (!tailSent || GetTickCount() - lastBurst < QUIET_MS) {
        ThrowIfNeverQuiet(start);
        if (!tailSent && run.pacing.TailSent()) {
            tailSent = true;
            lastBurst = GetTickCount();
        }
        if (client.Receive(burst, 50)) {
            TakeBurst(client, burst, checker, run);
            lastBurst = GetTickCount();
        }
    }
}

// One turn of a sending client: take what was announced, tick and send when
// due, and otherwise wait a moment for a burst.
void WorkOnce(BrokerClient& client, Sender& sender, Ticker& ticker, StreamChecker& checker, const ClientRun& run)
{
    TakeAnnounced(client, checker, run);
    ticker.MaybeTick(client);
    RingBurst burst;
    if (!sender.MaybeSend(client) && client.Receive(burst, 1)) {
        TakeBurst(client, burst, checker, run);
    }
}

void RunAnchor(const ClientRun& run)
{
    BrokerClient client(run.args.brokerThread, SoakClientOptions());
    RegisterForTheRun(client, run);
    StreamChecker checker(run.args.ringBase, true);
    Sender sender(run);
    Ticker ticker(run.args);
    while (!run.pacing.StopSaid()) {
        WorkOnce(client, sender, ticker, checker, run);
    }
    Drain(client, checker, run);
    FinishTheRun(client, checker, run);
}

// One registration of a churn client, on a thread of its own so that every
// registration comes from a thread id the broker has not seen yet.
void ChurnCycle(const ClientRun& run, DWORD lengthMs, bool checkHeldTags, Sender& sender)
{
    const ClientArgs& args = run.args;
    ClientCounts& counters = run.counts;
    BrokerClient client(args.brokerThread, SoakClientOptions());
    CheckBrokerKind(client, args);
    ++counters.queries;
    if (client.IsTagTaken(static_cast<uint8_t>(args.tag))) {
        throw SoakFailure("tag " + std::to_string(args.tag) + " reads as taken although its only user " +
                          "has unregistered");
    }
    if (checkHeldTags) {
        ++counters.queries;
        if (!client.IsTagTaken(static_cast<uint8_t>(args.anchorTag))) {
            throw SoakFailure("tag " + std::to_string(args.anchorTag) + " of a registered client reads as free");
        }
        bool refused = false;
        try {
            client.Register(static_cast<uint8_t>(args.anchorTag));
        } catch (const ClientError& error) {
            if (error.Kind() != ClientErrorKind::Refused) {
                throw;
            }
            refused = true;
        }
        if (!refused) {
            throw SoakFailure("registering tag " + std::to_string(args.anchorTag) +
                              ", held by a live client, was not refused");
        }
        ++counters.refusals;
    }
    client.Register(static_cast<uint8_t>(args.tag));
    ++counters.registrations;
    if (checkHeldTags) {
        ++counters.queries;
        if (!client.IsTagTaken(static_cast<uint8_t>(args.tag))) {
            throw SoakFailure("tag " + std::to_string(args.tag) + " reads as free right after registering it");
        }
    }
    StreamChecker checker(args.ringBase, false);
    const DWORD start = GetTickCount();
    Ticker ticker(args);
    while (GetTickCount() - start < lengthMs && !run.pacing.StopSaid()) {
        WorkOnce(client, sender, ticker, checker, run);
    }
    TakeAnnounced(client, checker, run);
    run.seat.Leave();
    client.Unregister();
    ++counters.cycles;
}

void RunChurn(const ClientRun& run)
{
    Sender sender(run);
    std::string failure;
    while (failure.empty() && !run.pacing.StopSaid()) {
        // Registrations of different lengths, so that churn clients come and
        // go at different moments of one another's work.
        const DWORD lengthMs =
            100 + static_cast<DWORD>((run.counts.cycles * 37 + static_cast<uint64_t>(run.args.id) * 53) % 400);
        const bool checkHeldTags = run.counts.cycles % HELD_TAG_CHECK_EVERY == 0;
        std::thread cycle([&]() {
            try {
                ChurnCycle(run, lengthMs, checkHeldTags, sender);
            } catch (const std::exception& error) {
                run.seat.Leave();
                failure = error.what();
            }
        });
        cycle.join();
    }
    if (!failure.empty()) {
        throw SoakFailure(failure);
    }
}

}  // namespace

int RunSoakClient(const ClientArgs& args)
{
    ClientCounts counts;
    int exitCode = 0;
    try {
        ReaderSeat seat(args.controller, args.id);  // left again however the client ends
        const Pacing pacing(args.controller);
        const ClientRun run = {args, counts, pacing, seat};
        switch (args.role) {
        case ClientRole::Anchor:
            RunAnchor(run);
            break;
        case ClientRole::Watcher:
            RunWatcher(run);
            break;
        case ClientRole::Churn:
            RunChurn(run);
            break;
        }
    } catch (const std::exception& error) {
        Say(std::string(LINE_ERROR) + " client " + std::to_string(args.id) + " (" + RoleName(args.role) +
            "): " + error.what());
        exitCode = 1;
    }
    Say(ResultLine(args, counts));
    return exitCode;
}
