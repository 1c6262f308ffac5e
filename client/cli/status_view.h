// What broker_cli status and top show of a broker: the line, what the broker
// has counted, every client of its table, and each bridge's connections, in
// one table readable at a glance; top adds the rates between two snapshots.
// Portable, so the layout is tested as text without Windows.
#pragma once

#include "bridge_status_area.h"
#include "broker_info.h"
#include "status_area.h"
#include "wall_time.h"

#include <cstdint>
#include <string>
#include <vector>

// A bridge among the broker's clients that publishes its connections.
struct BridgeShown {
    uint32_t threadId;  // its entry in the broker's client table
    BridgeStatusArea snapshot;
};

// One broker as status and top show it.
struct StatusShown {
    BrokerInfo broker;
    int32_t writePos = 0;
    const BrokerStatusArea* snapshot = nullptr;  // null: the broker publishes no status
    std::vector<BridgeShown> bridges;
};

// What changed a second between two snapshots of one broker's status.
struct StatusRates {
    bool measured = false;  // false with one snapshot only, or two of different brokers
    double bytesIn = 0;
    double bytesOut = 0;
    double bursts = 0;
    double notifications = 0;   // posted to every client together
    std::vector<double> posted;  // each client of the later snapshot, in its order
};

// The rates from before to after, elapsedMs apart. A client of after that
// before does not hold (by thread id) counts from 0: it registered between.
StatusRates RatesBetween(const BrokerStatusArea& before, const BrokerStatusArea& after, uint64_t elapsedMs);

// The lines status prints, each without its line end: the line list prints,
// then the broker's start, line, traffic and requests, its clients, the
// bridges' connections. A broker without status gets the list line and why
// there is no more.
std::vector<std::string> StatusLines(const StatusShown& shown, const WallClock& clock);

// The window top draws in, in characters; 0 for no limit.
const size_t ANY_HEIGHT = 0;
struct WindowSize {
    size_t columns = 0;
    size_t rows = ANY_HEIGHT;
};

// The lines top draws: a title with the time, the rates, and the status
// lines with each client's notifications a second, fitted to the window:
// where a line would be wider, a table's columns narrower (text_table.h) and
// other lines broken after a comma, never cut; where the frame would be
// taller, the last rows of the longest list (clients, a bridge's
// connections) left out, with a line that says how many.
std::vector<std::string> TopLines(const StatusShown& shown, const StatusRates& rates, const WallClock& clock,
                                  const WindowSize& window = WindowSize());

// A zero-ended text field of a block, up to its zero (or its size).
std::string FieldText(const char* field, size_t size);

// The names of the request kinds, in RequestKind's order, as the table and
// the JSON keys give them: "query", "register", ... "other".
const char* RequestKindName(uint32_t kind);
