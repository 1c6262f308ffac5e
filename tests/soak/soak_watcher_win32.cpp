// The watcher: registered through the library, but it takes WM_BROKER_DATA
// off its own queue and reads the ring itself, so that a notification the
// broker posts twice or leaves out shows where the library would merge or
// skip it.
#include "soak_client_parts_win32.h"

#include "broker_protocol.h"
#include "shared_block_win32.h"
#include "shared_port_area.h"
#include "wire_ring.h"

#include <windows.h>

#include <deque>
#include <string>
#include <vector>

namespace {

// The notifications a watcher has taken off its queue and not yet read.
struct Notice {
    int32_t start;
    int32_t count;
};

struct Notices {
    std::deque<Notice> queue;
    int64_t bytes = 0;  // announced by those in the queue
};

// Reads the stretch of one notice out of the ring and checks it. How far the
// broker has written since the notice began says whether the copy can have
// been overwritten meanwhile.
void TakeNotice(const SharedPortArea* area, Notices& notices, StreamChecker& checker, const ClientRun& run,
                std::vector<uint8_t>& copy)
{
    ClientCounts& counters = run.counts;
    const Notice notice = notices.queue.front();
    if (notice.count < 1 || notice.count > WIRE_RING_SIZE || notice.start < 0 || notice.start >= WIRE_RING_SIZE) {
        throw SoakFailure("the broker announced " + std::to_string(notice.count) + " bytes at ring offset " +
                          std::to_string(notice.start));
    }
    copy.resize(static_cast<size_t>(notice.count));
    CopyOutOfRing(area->RingData, notice.start, notice.count, copy.data());
    MemoryBarrier();
    const int32_t writePos = *static_cast<const volatile int32_t*>(&area->WritePos);
    const Notice& last = notices.queue.back();
    const int32_t lastEnd = WireRingAdvance(last.start, last.count);
    if (writePos < 0 || writePos >= WIRE_RING_SIZE) {
        throw SoakFailure("WritePos reads " + std::to_string(writePos) + ", outside the ring");
    }
    const int64_t written = notices.bytes + WireRingDistance(lastEnd, writePos);
    if (written > WIRE_RING_SIZE) {
        counters.lost += written - WIRE_RING_SIZE;
        throw SoakFailure("overrun: the broker had written " + std::to_string(written) +
                          " bytes from ring offset " + std::to_string(notice.start) +
                          " on before this client had read them");
    }
    const int32_t lag = static_cast<int32_t>(written - notice.count);
    if (lag > counters.maxLag) {
        counters.maxLag = lag;
    }
    run.seat.Check(checker, notice.start, copy.data(), copy.size());
    counters.received += copy.size();
    ++counters.bursts;
    notices.queue.pop_front();
    notices.bytes -= notice.count;
}

}  // namespace

// Registers through the library, but takes WM_BROKER_DATA off its own queue:
// every notification the broker posts is seen as it came, none merged or
// dropped on the way, so one told twice or one missing shows.
void RunWatcher(const ClientRun& run)
{
    const ClientArgs& args = run.args;
    const Pacing& pacing = run.pacing;
    BrokerClient client(args.brokerThread, SoakClientOptions());
    const SharedBlock block = SharedBlock::Open(client.Broker().portNumber);
    const SharedPortArea* area = block.Area();
    if (area == nullptr) {
        throw SoakFailure(block.Describe());
    }
    RegisterForTheRun(client, run);

    StreamChecker checker(args.ringBase, true);
    Sender sender(run);
    Notices notices;
    std::vector<uint8_t> copy;
    Ticker ticker(args);
    DWORD lastBurst = GetTickCount();
    DWORD stoppedAt = 0;
    bool stopping = false;
    bool tailSent = false;
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, NULL, WM_BROKER_DATA, WM_BROKER_DATA, PM_REMOVE)) {
            const Notice notice = {static_cast<int32_t>(static_cast<uint32_t>(msg.wParam)),
                                   static_cast<int32_t>(static_cast<uint32_t>(msg.lParam))};
            notices.queue.push_back(notice);
            notices.bytes += notice.count;
        }
        if (!notices.queue.empty()) {
            while (!notices.queue.empty()) {
                TakeNotice(area, notices, checker, run, copy);
            }
            lastBurst = GetTickCount();
            continue;
        }
        if (!stopping && pacing.StopSaid()) {
            stopping = true;
            stoppedAt = GetTickCount();
            lastBurst = stoppedAt;
        }
        if (stopping && !tailSent && pacing.TailSent()) {
            tailSent = true;
            lastBurst = GetTickCount();
        }
        if (tailSent && GetTickCount() - lastBurst >= QUIET_MS) {
            break;
        }
        if (stopping) {
            ThrowIfNeverQuiet(stoppedAt);
        }
        ticker.MaybeTick(client);
        if (!stopping && sender.MaybeSend(client)) {
            continue;
        }
        MsgWaitForMultipleObjects(0, NULL, FALSE, 1, QS_POSTMESSAGE);
    }
    FinishTheRun(client, checker, run);
}
