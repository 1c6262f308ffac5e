// Status blocks as anyone who can open them may leave them: the broker's and
// a bridge's, with headers of any magic, version, size and sequence, counts
// beyond their tables, text fields without an end, and a second writer's
// stores between the writer's own changes (two brokers under one port
// number, "COM1" and "\\.\COM101", share one block); and what broker_cli
// makes of every snapshot it takes from them.
//
// An input is a sequence of steps. Each begins with one byte that picks it;
// the bytes after it give the details, and an input that runs out reads as
// zeros:
//   - the broker starts its block afresh;
//   - the broker mirrors its client table: an entry added, removed, retagged,
//     a notification posted or refused, a state set;
//   - the broker counts a request, a burst, bytes written, or publishes its line;
//   - the bridge publishes its totals and connections, as many as it likes;
//   - another writer stores into the broker's block or the bridge's: a header
//     field (its own value, one near it, or any), a table's count, or any
//     bytes anywhere in the block;
//   - a reader takes a snapshot of each block and shows them as status, top
//     (with the rates since its last snapshot) or status --json does.
//
// Checks: a reader takes a snapshot exactly when the block says it is a whole
// one of the reader's kind, of its version or a later one and its size or a
// larger one, and the copy is the block byte for byte; the broker's entries
// are where its own table has them, whatever count the other writer left
// (while it touched nothing else of the entries); the table shows as many
// clients and connections as the counts say, never more than the tables
// hold; a line watch over the snapshots tells at most two turns, the last to
// where the line is. The sanitizers catch any access outside a block (each
// is a heap block of its exact size) and any undefined arithmetic on what it
// holds.
#include "bridge_status.h"
#include "broker_line.h"
#include "fuzz_reader.h"
#include "line_watch.h"
#include "status_counting.h"
#include "status_json.h"
#include "status_view.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Far more than a block needs to reach any state; keeps each input quick.
const int MAX_STEPS = 200;
const int MAX_READS = 4;

[[noreturn]] void Fail(int step, const char* what)
{
    std::fprintf(stderr, "status_block_fuzz: step %d: %s\n", step, what);
    std::abort();
}

// A client entry as the broker's table has it.
struct ModelClient {
    uint32_t threadId;
    uint8_t tag;
    uint8_t state;
    uint64_t posted;
    uint64_t failed;
    uint32_t lastFailure;
};

// A system whose threads have names of any length and any bytes, and whose
// clock goes on by a step at each look.
uint64_t g_clock = 0;

void DescribeThread(uint32_t threadId, uint32_t& processId, char* exeName, size_t size)
{
    processId = threadId ^ 0x5A5A;
    for (size_t i = 0; i + 1 < size; ++i) {
        exeName[i] = static_cast<char>(threadId >> (i % 4 * 8));
    }
    exeName[size - 1] = static_cast<char>(threadId);  // the writer must end it itself
}

uint64_t NowMs() { return g_clock += 1000; }

// Heap blocks of their exact sizes, made once and cleared for each input:
// each input starts from blocks no one wrote.
template <class Block>
Block& Cleared(std::unique_ptr<Block>& block)
{
    if (!block) {
        block.reset(new Block());
    }
    std::memset(block.get(), 0, sizeof(Block));
    return *block;
}

struct Blocks {
    BrokerStatusArea& broker;
    BridgeStatusArea& bridge;
    BrokerStatusArea& taken;      // the reader's snapshot
    BrokerStatusArea& lastTaken;  // and the one before, for the rates
    bool haveLast = false;
    LineWatch lineWatch;  // over the snapshots taken
    std::vector<ModelClient> clients;
    bool entriesTouched = false;  // the other writer stored into clients[] since the start
    int reads = 0;
};

uint32_t NearOrAny(Reader& in, uint32_t own)
{
    const uint8_t how = in.Byte();
    const uint32_t delta = in.Byte();
    switch (how % 4) {
    case 0:
        return own;
    case 1:
        return own + delta;
    case 2:
        return own - delta;
    default:
        return in.U32();
    }
}

uint64_t U64(Reader& in)
{
    const uint64_t low = in.U32();
    return low | uint64_t{in.U32()} << 32;
}

// Another writer's store into a block of kind Block: a header field, the
// count at countOffset, or bytes anywhere. True when it may have touched
// bytes at or past entriesOffset.
template <class Block>
bool StoreAsAnotherWriter(Reader& in, Block& block, size_t countOffset, size_t entriesOffset)
{
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&block);
    switch (in.Byte() % 7) {
    case 0:
        block.header.magic = NearOrAny(in, Block::MAGIC);
        return false;
    case 1:
        block.header.version = NearOrAny(in, Block::VERSION);
        return false;
    case 2:
        block.header.size = NearOrAny(in, static_cast<uint32_t>(sizeof(Block)));
        return false;
    case 3:
        block.header.sequence = NearOrAny(in, block.header.sequence);
        return false;
    case 4:
    case 5: {
        const uint32_t count = NearOrAny(in, 0);
        std::memcpy(bytes + countOffset, &count, sizeof count);
        return false;
    }
    default: {
        const size_t at = (size_t{in.U16()} << 8 | in.Byte()) % sizeof(Block);
        const size_t length = in.Byte();
        for (size_t i = 0; i < length && at + i < sizeof(Block); ++i) {
            bytes[at + i] = in.Byte();
        }
        return at + length > entriesOffset;
    }
    }
}

void BrokerWrites(Reader& in, Blocks& blocks)
{
    std::vector<ModelClient>& clients = blocks.clients;
    const int32_t index = in.Byte();
    switch (in.Byte() % 9) {
    case 0: {
        const uint32_t thread = in.U32();
        const uint8_t tag = in.Byte();
        StatusClientAdded(thread, tag);
        if (clients.size() < STATUS_CLIENTS) {
            clients.push_back({thread, tag, 0, 0, 0, 0});
        }
        break;
    }
    case 1:
        StatusClientRemoved(index);
        if (static_cast<size_t>(index) < clients.size()) {
            clients.erase(clients.begin() + index);
        }
        break;
    case 2: {
        const uint8_t tag = in.Byte();
        StatusClientTagged(index, tag);
        if (static_cast<size_t>(index) < clients.size()) {
            clients[static_cast<size_t>(index)].tag = tag;
        }
        break;
    }
    case 3: {
        const bool posted = (in.Byte() & 1) != 0;
        const uint32_t code = in.U32();
        StatusClientPosted(index, posted, code);
        if (static_cast<size_t>(index) < clients.size()) {
            ModelClient& client = clients[static_cast<size_t>(index)];
            ++(posted ? client.posted : client.failed);
            client.lastFailure = posted ? client.lastFailure : code;
        }
        break;
    }
    case 4: {
        const uint8_t state = in.Byte();
        StatusClientState(index, state);
        if (static_cast<size_t>(index) < clients.size()) {
            clients[static_cast<size_t>(index)].state = state;
        }
        break;
    }
    case 5:
        CountRequest(in.U32());
        break;
    case 6:
        CountBurst(static_cast<int32_t>(in.U32()));
        break;
    case 7:
        CountWritten(static_cast<int32_t>(in.U32()));
        break;
    default: {
        LineStatus line;
        std::vector<uint8_t> bytes = in.Take(sizeof line);
        std::memcpy(&line, bytes.data(), sizeof line);
        PublishLine(blocks.broker, line);
        break;
    }
    }
}

void BridgePublishes(Reader& in, Blocks& blocks)
{
    const std::vector<uint8_t> address = in.Take(in.Byte() % 80);
    const std::string listening(address.begin(), address.end());
    BridgeTotals totals = BridgeTotalsAt(listening, (in.Byte() & 1) != 0, U64(in));
    totals.accepted = U64(in);
    totals.refused = in.U32();
    totals.resets = in.U32();
    std::vector<BridgeConnectionStatus> open(in.Byte() % (BRIDGE_STATUS_CONNECTIONS + 8));
    for (BridgeConnectionStatus& connection : open) {
        std::vector<uint8_t> peer = in.Take(in.Byte() % 80);
        peer.push_back(0);
        CopyAddress(connection.peer, sizeof connection.peer, reinterpret_cast<const char*>(peer.data()));
        connection.connectedAtMs = U64(in);
        connection.bytesToPeer = U64(in);
        connection.backlog = in.U32();
    }
    PublishBridgeStatus(blocks.bridge, totals, open);
}

// What a reader of this kind must make of the block as it stands.
template <class Block>
SnapshotResult Expected(const Block& block)
{
    if ((block.header.sequence & 1u) != 0) {
        return SnapshotResult::Busy;
    }
    if (block.header.magic != Block::MAGIC || block.header.version < Block::VERSION ||
        block.header.size < sizeof(Block)) {
        return SnapshotResult::NotStatus;
    }
    return SnapshotResult::Whole;
}

template <class Block>
bool Take(int step, const Block& block, Block& copy)
{
    const SnapshotResult result = ReadStatusSnapshot(block, copy);
    if (result != Expected(block)) {
        Fail(step, "the reader's verdict is not what the block's header says");
    }
    if (result == SnapshotResult::Whole && std::memcmp(&block, &copy, sizeof(Block)) != 0) {
        Fail(step, "the snapshot taken is not the block");
    }
    return result == SnapshotResult::Whole;
}

void CheckEntries(int step, const Blocks& blocks)
{
    if (blocks.entriesTouched) {
        return;
    }
    for (size_t i = 0; i < blocks.clients.size(); ++i) {
        const ClientStatus& entry = blocks.broker.clients[i];
        const ModelClient& model = blocks.clients[i];
        if (entry.threadId != model.threadId || entry.tag != model.tag || entry.state != model.state ||
            entry.posted != model.posted || entry.failed != model.failed || entry.lastFailure != model.lastFailure) {
            Fail(step, "an entry is not where the broker's table has it");
        }
        if (entry.exeName[CLIENT_EXE_NAME_SIZE - 1] != '\0') {
            Fail(step, "the broker wrote a program name without its end");
        }
    }
}

// Lines of the client table and of each bridge, as status_view.h lays them out.
size_t ExpectedLines(const StatusShown& shown, bool withRates)
{
    if (shown.snapshot == nullptr) {
        return 2;  // the list line and why there is no more
    }
    size_t lines = 1 + 1 + 2 + 3 + (withRates ? 1 : 0);
    const uint32_t clients = ClientsIn(*shown.snapshot);
    lines += clients == 0 ? 1 : 2 + clients;
    for (const BridgeShown& bridge : shown.bridges) {
        const uint32_t connections = ConnectionsIn(bridge.snapshot);
        lines += 2 + (connections == 0 ? 1 : 1 + connections);
    }
    return lines;
}

void ReadAndShow(Reader& in, int step, Blocks& blocks)
{
    BrokerStatusArea* copy = &blocks.taken;
    StatusShown shown;
    shown.broker.portNumber = static_cast<int32_t>(in.U32());
    shown.broker.baudRate = static_cast<int32_t>(in.U32());
    shown.broker.push = (in.Byte() & 1) != 0;
    shown.broker.status = true;
    shown.writePos = static_cast<int32_t>(in.U32());
    WallClock clock;
    clock.nowMs = U64(in);
    // As far from UTC as any zone is, to the ms.
    clock.localOffsetMs = static_cast<int64_t>(in.U32() % (2 * 50400001u)) - 50400000;
    const uint64_t elapsedMs = U64(in);
    const uint8_t view = in.Byte();
    if (Take(step, blocks.broker, *copy)) {
        shown.snapshot = copy;
        const BrokerLine line = BrokerLineOf(*copy);
        DescribeBrokerLine(line);
        const std::vector<LineEvent> events = blocks.lineWatch.Look(line);
        if (events.size() > 2 || (!events.empty() && (events.back() == LineEvent::Back) != line.up)) {
            Fail(step, "the line watch told turns that do not end where the line is");
        }
    }
    const int bridges = in.Byte() % 3;
    for (int i = 0; i < bridges; ++i) {
        BridgeShown bridge;
        bridge.threadId = in.U32();
        if (Take(step, blocks.bridge, bridge.snapshot)) {
            shown.bridges.push_back(bridge);
        }
    }
    // One of the three views a read, so that a read costs no more than one.
    switch (view % 3) {
    case 0:
        if (StatusLines(shown, clock).size() != ExpectedLines(shown, false)) {
            Fail(step, "status shows another number of lines than the tables hold");
        }
        break;
    case 1:
        if (shown.snapshot != nullptr) {
            const StatusRates rates =
                blocks.haveLast ? RatesBetween(blocks.lastTaken, *copy, elapsedMs) : StatusRates();
            if (TopLines(shown, rates, clock).size() != 2 + ExpectedLines(shown, true)) {
                Fail(step, "top shows another number of lines than the tables hold");
            }
        }
        break;
    default:
        StatusJson(shown, clock);
        break;
    }
    if (shown.snapshot != nullptr) {
        std::memcpy(&blocks.lastTaken, copy, sizeof *copy);
        blocks.haveLast = true;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader in(data, size);
    g_clock = U64(in);
    SetStatusSystem({DescribeThread, NowMs});
    static std::unique_ptr<BrokerStatusArea> broker;
    static std::unique_ptr<BridgeStatusArea> bridge;
    static std::unique_ptr<BrokerStatusArea> taken;
    static std::unique_ptr<BrokerStatusArea> lastTaken;
    Blocks blocks = {Cleared(broker), Cleared(bridge), Cleared(taken), Cleared(lastTaken), false, LineWatch(), {}, false, 0};
    StartStatus(blocks.broker, g_clock);
    for (int step = 0; step < MAX_STEPS && !in.Empty(); ++step) {
        switch (in.Byte() % 6) {
        case 0:
            StartStatus(blocks.broker, U64(in));
            blocks.clients.clear();
            blocks.entriesTouched = false;
            break;
        case 1:
            BrokerWrites(in, blocks);
            break;
        case 2:
            BridgePublishes(in, blocks);
            break;
        case 3:
            blocks.entriesTouched |= StoreAsAnotherWriter(in, blocks.broker, offsetof(BrokerStatusArea, counts) +
                                                                                 offsetof(BrokerCounts, clientCount),
                                                          offsetof(BrokerStatusArea, clients));
            break;
        case 4:
            StoreAsAnotherWriter(in, blocks.bridge,
                                 offsetof(BridgeStatusArea, totals) + offsetof(BridgeTotals, connectionCount),
                                 offsetof(BridgeStatusArea, connections));
            break;
        default:
            if (blocks.reads++ < MAX_READS) {
                ReadAndShow(in, step, blocks);
            }
            break;
        }
        CheckEntries(step, blocks);
    }
    EndStatus();
    return 0;
}
