// Renders snapshots of arbitrary content as broker_cli status --json does
// (and as status and top show them), and checks that the JSON stays JSON
// whatever names and numbers the blocks hold.
//
// An input is read front to back, and one that runs out reads as zeros:
//   - a flags byte: whether the broker publishes its status, its push mode,
//     how many bridges (0 to 3) publish theirs, and whether the client count
//     and the bridges' connection counts are read as any number or are the
//     entries given;
//   - the broker as it answered (process, thread, port number, baud rate),
//     its WritePos, and the reader's clock (now, bounded as a system clock
//     is, and the local offset, within a day);
//   - with status: the line record (any codes) and the counts as raw bytes,
//     then up to 16 client entries, each its numbers as raw bytes and its
//     program name;
//   - each bridge: its thread, the address it listens on, its totals as raw
//     bytes, then up to 16 connection entries, each its peer's address and
//     its numbers as raw bytes.
// A name is a length byte and that many bytes, zero-ended in its field; a
// length of the field's size or more fills the whole field, with no zero.
// A count read as any number mostly runs past the table and fills the views
// with every entry, which costs a hundred times a few entries: a flag of its
// own keeps such inputs a few among many.
//
// Checks: the JSON is one object on one line of printable ASCII that a
// strict reader takes (strict_json.h); it has one client for each entry in
// use and one connection for each of a bridge's, however far a count runs
// past the table, and no table for a broker without status; every program
// name, listening address and peer decodes to the field's bytes up to its
// first zero, each byte the code point of that number. The text
// views are drawn from the same snapshots, so that the sanitizers watch them
// too.
#include "fuzz_reader.h"
#include "status_json.h"
#include "status_view.h"
#include "strict_json.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

const uint64_t MOST_NOW_MS = 1ull << 48;  // the year 10889
const int64_t DAY_MS = 86400000;
const uint32_t MOST_BRIDGES = 3;
const size_t MOST_ENTRIES = 16;  // more names than a view shows at once
const uint8_t FLAG_PUSH = 0x01;
const uint8_t FLAG_STATUS = 0x02;
const int BRIDGES_SHIFT = 2;     // two bits
const uint8_t FLAG_ANY_CLIENT_COUNT = 0x10;
const uint8_t FLAG_ANY_CONNECTION_COUNT = 0x20;

// The detail cut short: a whole document of full tables runs to 100 KB.
[[noreturn]] void Fail(const char* what, const std::string& detail)
{
    const size_t most = 400;
    std::fprintf(stderr, "status_json_fuzz: %s: %s%s\n", what, detail.substr(0, most).c_str(),
                 detail.size() > most ? "..." : "");
    std::abort();
}

template <typename Record>
void ReadRaw(Reader& in, Record& record, size_t size = sizeof(Record))
{
    const std::vector<uint8_t> bytes = in.Take(size);
    std::memcpy(&record, bytes.data(), size);
}

void ReadName(Reader& in, char* field, size_t size)
{
    const size_t length = in.Byte();
    const std::vector<uint8_t> bytes = in.Take(length < size ? length : size);
    std::memset(field, 0, size);
    std::copy(bytes.begin(), bytes.end(), field);
}

void ReadClient(Reader& in, ClientStatus& client)
{
    ReadRaw(in, client, offsetof(ClientStatus, exeName));
    ReadName(in, client.exeName, sizeof client.exeName);
}

void ReadBridge(Reader& in, bool anyCount, BridgeShown& bridge)
{
    bridge.threadId = in.U32();
    BridgeTotals& totals = bridge.snapshot.totals;
    ReadName(in, totals.listening, sizeof totals.listening);
    std::memcpy(&totals.startedAtMs, in.Take(sizeof totals - offsetof(BridgeTotals, startedAtMs)).data(),
                sizeof totals - offsetof(BridgeTotals, startedAtMs));
    const size_t entries = in.Byte() % (MOST_ENTRIES + 1);
    if (!anyCount) {
        totals.connectionCount = static_cast<uint32_t>(entries);
    }
    for (size_t i = 0; i < entries; ++i) {
        BridgeConnectionStatus& connection = bridge.snapshot.connections[i];
        ReadName(in, connection.peer, sizeof connection.peer);
        std::memcpy(&connection.connectedAtMs,
                    in.Take(sizeof connection - offsetof(BridgeConnectionStatus, connectedAtMs)).data(),
                    sizeof connection - offsetof(BridgeConnectionStatus, connectedAtMs));
    }
}

// The strings and the arrays' sizes of the JSON, by key, in the order they stand.
struct Seen : JsonWatcher {
    std::map<std::string, std::vector<std::string>> strings;
    std::map<std::string, std::vector<size_t>> arrays;

    void String(const std::string& key, const std::string& value) override { strings[key].push_back(value); }
    void ArrayEnd(const std::string& key, size_t items) override { arrays[key].push_back(items); }
};

// What the JSON must hold: every entry in use and no other, each name the
// field's bytes up to its zero.
Seen Expected(const StatusShown& shown)
{
    Seen expected;
    if (shown.snapshot == nullptr) {
        return expected;
    }
    expected.arrays["clients"].push_back(ClientsIn(*shown.snapshot));
    std::vector<std::string>& programs = expected.strings["program"];
    for (uint32_t i = 0; i < ClientsIn(*shown.snapshot); ++i) {
        const ClientStatus& client = shown.snapshot->clients[i];
        programs.push_back(Latin1AsUtf8(FieldText(client.exeName, sizeof client.exeName)));
    }
    expected.arrays["bridges"].push_back(shown.bridges.size());
    for (const BridgeShown& bridge : shown.bridges) {
        const BridgeStatusArea& snapshot = bridge.snapshot;
        expected.strings["listening"].push_back(
            Latin1AsUtf8(FieldText(snapshot.totals.listening, sizeof snapshot.totals.listening)));
        expected.arrays["connections"].push_back(ConnectionsIn(snapshot));
        for (uint32_t i = 0; i < ConnectionsIn(snapshot); ++i) {
            const BridgeConnectionStatus& connection = snapshot.connections[i];
            expected.strings["peer"].push_back(Latin1AsUtf8(FieldText(connection.peer, sizeof connection.peer)));
        }
    }
    return expected;
}

void CheckJson(const StatusShown& shown, const std::string& json)
{
    for (const char c : json) {
        if (c < 0x20 || c > 0x7E) {
            Fail("the JSON is not one line of printable ASCII", json);
        }
    }
    Seen seen;
    std::string error;
    if (!CheckStrictJson(json, error, &seen)) {
        Fail(error.c_str(), json);
    }
    if (json[0] != '{') {
        Fail("the JSON is not an object", json);
    }
    Seen expected = Expected(shown);
    if (seen.arrays != expected.arrays) {
        Fail("the tables are not the entries in use", json);
    }
    for (const char* key : {"program", "listening", "peer"}) {
        if (seen.strings[key] != expected.strings[key]) {
            Fail("a name decodes to other bytes than its field's", json);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader in(data, size);
    const uint8_t flags = in.Byte();
    StatusShown shown;
    shown.broker.push = (flags & FLAG_PUSH) != 0;
    shown.broker.status = (flags & FLAG_STATUS) != 0;
    shown.broker.processId = in.U32();
    shown.broker.threadId = in.U32();
    shown.broker.portNumber = static_cast<int32_t>(in.U32());
    shown.broker.baudRate = static_cast<int32_t>(in.U32());
    shown.writePos = static_cast<int32_t>(in.U32());
    WallClock clock;
    clock.nowMs = (in.U32() | static_cast<uint64_t>(in.U32()) << 32) % MOST_NOW_MS;
    clock.localOffsetMs = static_cast<int64_t>(in.U32() % (2 * DAY_MS + 1)) - DAY_MS;

    // One block for every input: a fresh 18 KB each time costs more than
    // the rest of a small input.
    static BrokerStatusArea* const area = new BrokerStatusArea();
    if (shown.broker.status) {
        std::memset(area, 0, sizeof *area);
        ReadRaw(in, area->line);
        ReadRaw(in, area->counts);
        const size_t entries = in.Byte() % (MOST_ENTRIES + 1);
        if ((flags & FLAG_ANY_CLIENT_COUNT) == 0) {
            area->counts.clientCount = static_cast<uint32_t>(entries);
        }
        for (size_t i = 0; i < entries; ++i) {
            ReadClient(in, area->clients[i]);
        }
        shown.snapshot = area;
        const uint32_t bridges = (flags >> BRIDGES_SHIFT) % (MOST_BRIDGES + 1);
        shown.bridges.reserve(bridges);
        for (uint32_t b = 0; b < bridges; ++b) {
            shown.bridges.emplace_back();
            ReadBridge(in, (flags & FLAG_ANY_CONNECTION_COUNT) != 0, shown.bridges.back());
        }
    }

    CheckJson(shown, StatusJson(shown, clock));

    StatusLines(shown, clock);
    if (shown.snapshot != nullptr) {
        const uint64_t elapsedMs = 1 + in.U32() % 60000;
        TopLines(shown, RatesBetween(*shown.snapshot, *shown.snapshot, elapsedMs), clock);
    }
    return 0;
}
