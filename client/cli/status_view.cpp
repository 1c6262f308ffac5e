#include "status_view.h"

#include "cli_format.h"
#include "port_settings.h"
#include "text_table.h"

#include <cstdio>

namespace {

const char* const REQUEST_KIND_NAMES[REQUEST_KINDS] = {"query", "register", "unregister",   "send",
                                                        "quit",  "tick",     "capabilities", "other"};

// Where the values of the labelled lines start.
const char* const INDENT = "             ";

// Widest a program name is shown in the client table; longer ones are cut.
const size_t PROGRAM_WIDTH = 17;
// Narrowest a program name or a peer is cut to where the window is narrow.
const size_t NARROWEST_PROGRAM = 8;
const size_t NARROWEST_PEER = 15;

std::string Labelled(const char* label, const std::string& value)
{
    char text[16];
    std::snprintf(text, sizeof text, "  %-10s ", label);
    return text + value;
}

std::string Count(uint64_t count)
{
    return std::to_string(count);
}

// "1 burst", "2 bursts".
std::string Counted(uint64_t count, const char* noun)
{
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string PerSecond(double rate)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", rate);
    return text;
}

std::string ProgramName(const char* name, size_t size)
{
    const std::string program = FieldText(name, size);
    if (program.empty()) {
        return "?";
    }
    return program.size() > PROGRAM_WIDTH ? program.substr(0, PROGRAM_WIDTH - 1) + "~" : program;
}

std::string StateText(uint8_t state)
{
    std::string text;
    if ((state & CLIENT_STUCK) != 0) {
        text += "STUCK";
    }
    if ((state & CLIENT_ENDED) != 0) {
        text += text.empty() ? "ENDED" : " ENDED";
    }
    return text.empty() ? "ok" : text;
}

void AddLine(std::vector<std::string>& lines, const BrokerStatusArea& status, const WallClock& clock)
{
    const LineStatus& line = status.line;
    lines.push_back(Labelled("line", std::to_string(line.baudRate) + " baud " +
                                         DescribePortSettings(PortSettingsOf(line))));
    lines.push_back(INDENT + std::string(line.up ? "up" : "DOWN") + " since " + WhenText(line.changedAtMs, clock) +
                    ", lost " + Counted(line.timesLost, "time") + ", back " + Counted(line.timesBack, "time"));
}

void AddCounts(std::vector<std::string>& lines, const BrokerStatusArea& status)
{
    const BrokerCounts& counts = status.counts;
    lines.push_back(Labelled("traffic", Counted(counts.bytesRead, "byte") + " in, " +
                                            Counted(counts.bursts, "burst") + "; " +
                                            Counted(counts.bytesWritten, "byte") + " out"));
    std::string requests[2];
    for (uint32_t kind = 0; kind < REQUEST_KINDS; ++kind) {
        std::string& part = requests[kind < REQUEST_CAPABILITIES ? 0 : 1];
        part += (part.empty() ? "" : ", ") + std::string(REQUEST_KIND_NAMES[kind]) + " " +
                Count(counts.requests[kind]);
    }
    lines.push_back(Labelled("requests", requests[0] + ","));
    lines.push_back(INDENT + requests[1]);
}

void AddRates(std::vector<std::string>& lines, const StatusRates& rates)
{
    if (!rates.measured) {
        lines.push_back(Labelled("rates", "measured from the next snapshot on"));
        return;
    }
    lines.push_back(Labelled("rates", "in " + PerSecond(rates.bytesIn) + " B/s, out " + PerSecond(rates.bytesOut) +
                                          " B/s, " + PerSecond(rates.bursts) + " bursts/s, " +
                                          PerSecond(rates.notifications) + " notifications/s"));
}

// A part of a frame: one line of text, or a row of one of the frame's lists
// (the clients, a bridge's connections), in the lines it takes at the
// frame's width.
struct Part {
    std::vector<std::string> lines;
    int list = -1;        // which list; -1 for a part shown whatever the height
    bool header = false;  // the header of that list, shown whatever the height
};

struct Frame {
    size_t width = ANY_WIDTH;
    std::vector<Part> parts;
    std::vector<std::string> nouns;  // of a row of each list: "client"

    // A line of text, broken where the width asks, each further part after continuation.
    void Add(const std::string& line, const std::string& continuation = INDENT)
    {
        Part part;
        part.lines = BreakLine(line, width, continuation);
        parts.push_back(part);
    }

    // A table: its header, then its rows as a list of the frame's.
    void Add(const TextTable& table, const char* noun)
    {
        const std::vector<std::vector<std::string> > rows = TableRows(table, width);
        const int list = static_cast<int>(nouns.size());
        nouns.push_back(noun);
        for (size_t i = 0; i < rows.size(); ++i) {
            Part part;
            part.lines = rows[i];
            part.list = list;
            part.header = i == 0;
            parts.push_back(part);
        }
    }
};

// The client table; with rates, each client's notifications a second too.
void AddClients(Frame& frame, const BrokerStatusArea& status, const StatusRates* rates, const WallClock& clock)
{
    const uint32_t count = ClientsIn(status);
    if (count == 0) {
        frame.Add(Labelled("clients", "none registered"));
        return;
    }
    frame.Add(Labelled("clients", std::to_string(count) + " registered"));
    TextTable table;
    table.indent = "   ";
    table.columns = {TableColumn("", true, 1),
                     TableColumn("TAG", false, 3),
                     TableColumn("THREAD", false, 7),
                     TableColumn("PROCESS", false, 7),
                     TableColumn("PROGRAM", true, PROGRAM_WIDTH, "", NARROWEST_PROGRAM),
                     TableColumn("REGISTERED", true, 10, "SINCE"),
                     TableColumn("POSTED", false, 8)};
    if (rates != nullptr) {
        table.columns.push_back(TableColumn("/S", false, 7));
    }
    for (const TableColumn& column :
         {TableColumn("FAILED", false, 6), TableColumn("LAST", false, 5), TableColumn("STATE", true, 0)}) {
        table.columns.push_back(column);
    }
    for (uint32_t i = 0; i < count; ++i) {
        const ClientStatus& client = status.clients[i];
        std::vector<std::string> row = {client.state != 0 ? "!" : "",
                                        std::to_string(client.tag),
                                        std::to_string(client.threadId),
                                        std::to_string(client.processId),
                                        ProgramName(client.exeName, sizeof client.exeName),
                                        LocalTimeText(client.registeredAtMs, clock),
                                        Count(client.posted)};
        if (rates != nullptr) {
            row.push_back(rates->measured && i < rates->posted.size() ? PerSecond(rates->posted[i]) : "-");
        }
        row.push_back(Count(client.failed));
        row.push_back(client.lastFailure != 0 ? std::to_string(client.lastFailure) : "-");
        row.push_back(StateText(client.state));
        table.rows.push_back(row);
    }
    frame.Add(table, "client");
}

void AddBridge(Frame& frame, const BridgeShown& bridge, const WallClock& clock)
{
    const BridgeTotals& totals = bridge.snapshot.totals;
    frame.Add(Labelled("bridge", "thread " + std::to_string(bridge.threadId) + ", listening on " +
                                     FieldText(totals.listening, sizeof totals.listening) + ", " +
                                     (totals.raw != 0 ? "raw" : "telnet") + ", since " +
                                     LocalTimeText(totals.startedAtMs, clock)));
    frame.Add(INDENT + Counted(totals.accepted, "connection") + " served, " + Count(totals.refused) + " refused, " +
              Count(totals.resets) + " reset for falling behind");
    const uint32_t count = ConnectionsIn(bridge.snapshot);
    if (count == 0) {
        frame.Add(std::string(INDENT) + "no connection open");
        return;
    }
    TextTable table;
    table.indent = "     ";
    table.columns = {TableColumn("PEER", true, 27, "", NARROWEST_PEER), TableColumn("CONNECTED", true, 10, "SINCE"),
                     TableColumn("TO PEER", false, 10), TableColumn("FROM PEER", false, 10),
                     TableColumn("BACKLOG", false, 10)};
    for (uint32_t i = 0; i < count; ++i) {
        const BridgeConnectionStatus& connection = bridge.snapshot.connections[i];
        table.rows.push_back({FieldText(connection.peer, sizeof connection.peer),
                              LocalTimeText(connection.connectedAtMs, clock), Count(connection.bytesToPeer),
                              Count(connection.bytesFromPeer), Count(connection.backlog)});
    }
    frame.Add(table, "connection");
}

void AddStatus(Frame& frame, const StatusShown& shown, const StatusRates* rates, const WallClock& clock)
{
    frame.Add(ListLine(shown.broker, shown.writePos), "  ");
    if (shown.snapshot == nullptr) {
        frame.Add("  no status: the broker was started without --status or line settings, so it publishes "
                  "none; start it with them to see its line and clients here",
                  "  ");
        return;
    }
    const BrokerStatusArea& status = *shown.snapshot;
    std::vector<std::string> lines;
    lines.push_back(Labelled("started", WhenText(status.counts.startedAtMs, clock)));
    AddLine(lines, status, clock);
    AddCounts(lines, status);
    if (rates != nullptr) {
        AddRates(lines, *rates);
    }
    for (const std::string& line : lines) {
        frame.Add(line);
    }
    AddClients(frame, status, rates, clock);
    for (const BridgeShown& bridge : shown.bridges) {
        AddBridge(frame, bridge, clock);
    }
}

size_t LinesOf(const Frame& frame)
{
    size_t total = 0;
    for (const Part& part : frame.parts) {
        total += part.lines.size();
    }
    return total;
}

// The rows of each list shown, and its last part (its header when no row is
// shown), after which a note on the rest goes.
struct ListShown {
    size_t rows = 0;
    size_t lines = 0;  // that those rows take
    size_t last = 0;
};

std::vector<ListShown> ListsShown(const Frame& frame)
{
    std::vector<ListShown> lists(frame.nouns.size());
    for (size_t i = 0; i < frame.parts.size(); ++i) {
        const Part& part = frame.parts[i];
        if (part.list >= 0) {
            lists[static_cast<size_t>(part.list)].rows += part.header ? 0 : 1;
            lists[static_cast<size_t>(part.list)].lines += part.header ? 0 : part.lines.size();
            lists[static_cast<size_t>(part.list)].last = i;
        }
    }
    return lists;
}

// Leaves out rows of the longest list, last first, until the frame is no
// taller than height, each list that lost rows saying how many in a line of
// its own in their place; a frame whose other lines alone are taller stays so.
void FitHeight(Frame& frame, size_t height)
{
    std::vector<size_t> hidden(frame.nouns.size(), 0);
    size_t total = LinesOf(frame);
    while (height != ANY_HEIGHT && total > height) {
        const std::vector<ListShown> lists = ListsShown(frame);
        // Of the lists whose rows take more lines than the one that would
        // say they are left out, the longest.
        size_t longest = lists.size();
        for (size_t list = 0; list < lists.size(); ++list) {
            if (lists[list].lines > (hidden[list] == 0 ? 1u : 0u) &&
                (longest == lists.size() || lists[list].rows > lists[longest].rows)) {
                longest = list;
            }
        }
        if (longest == lists.size()) {
            break;
        }
        const size_t at = lists[longest].last;
        total -= frame.parts[at].lines.size();
        frame.parts.erase(frame.parts.begin() + static_cast<std::ptrdiff_t>(at));
        if (hidden[longest] == 0) {
            ++total;  // the line that says so
        }
        ++hidden[longest];
    }
    const std::vector<ListShown> lists = ListsShown(frame);
    // From the last list back, so that each place stays where it was found.
    for (size_t list = hidden.size(); list-- > 0;) {
        if (hidden[list] == 0) {
            continue;
        }
        Part note;
        note.lines = BreakLine("     ... and " + Counted(hidden[list], ("more " + frame.nouns[list]).c_str()) +
                                   " (a taller window shows them)",
                               frame.width, INDENT);
        frame.parts.insert(frame.parts.begin() + static_cast<std::ptrdiff_t>(lists[list].last + 1), note);
    }
}

std::vector<std::string> Flattened(const Frame& frame)
{
    std::vector<std::string> lines;
    for (const Part& part : frame.parts) {
        lines.insert(lines.end(), part.lines.begin(), part.lines.end());
    }
    return lines;
}

double Rate(uint64_t before, uint64_t after, uint64_t elapsedMs)
{
    return after > before ? static_cast<double>(after - before) * 1000.0 / static_cast<double>(elapsedMs) : 0.0;
}

}  // namespace

std::string FieldText(const char* field, size_t size)
{
    const std::string text(field, size);
    return text.substr(0, text.find('\0'));
}

const char* RequestKindName(uint32_t kind)
{
    return kind < REQUEST_KINDS ? REQUEST_KIND_NAMES[kind] : "?";
}

StatusRates RatesBetween(const BrokerStatusArea& before, const BrokerStatusArea& after, uint64_t elapsedMs)
{
    StatusRates rates;
    if (elapsedMs == 0 || before.counts.startedAtMs != after.counts.startedAtMs) {
        return rates;
    }
    rates.measured = true;
    rates.bytesIn = Rate(before.counts.bytesRead, after.counts.bytesRead, elapsedMs);
    rates.bytesOut = Rate(before.counts.bytesWritten, after.counts.bytesWritten, elapsedMs);
    rates.bursts = Rate(before.counts.bursts, after.counts.bursts, elapsedMs);
    for (uint32_t i = 0; i < ClientsIn(after); ++i) {
        uint64_t earlier = 0;
        for (uint32_t j = 0; j < ClientsIn(before); ++j) {
            if (before.clients[j].threadId == after.clients[i].threadId) {
                earlier = before.clients[j].posted;
            }
        }
        rates.posted.push_back(Rate(earlier, after.clients[i].posted, elapsedMs));
        rates.notifications += rates.posted.back();
    }
    return rates;
}

std::vector<std::string> StatusLines(const StatusShown& shown, const WallClock& clock)
{
    Frame frame;
    AddStatus(frame, shown, nullptr, clock);
    return Flattened(frame);
}

std::vector<std::string> TopLines(const StatusShown& shown, const StatusRates& rates, const WallClock& clock,
                                  const WindowSize& window)
{
    Frame frame;
    frame.width = window.columns;
    frame.Add("broker_cli top, the broker on port " + std::to_string(shown.broker.portNumber) + " at " +
                  LocalTimeText(clock.nowMs, clock) + ", every second until Ctrl-C",
              "  ");
    frame.Add("");
    AddStatus(frame, shown, &rates, clock);
    FitHeight(frame, window.rows);
    return Flattened(frame);
}
