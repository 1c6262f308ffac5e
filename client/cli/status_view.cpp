#include "status_view.h"

#include "cli_format.h"
#include "port_settings.h"

#include <cstdio>

namespace {

const char* const REQUEST_KIND_NAMES[REQUEST_KINDS] = {"query", "register", "unregister",   "send",
                                                        "quit",  "tick",     "capabilities", "other"};

// Where the values of the labelled lines start.
const char* const INDENT = "             ";

// Widest a program name is shown in the client table; longer ones are cut.
const size_t PROGRAM_WIDTH = 17;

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

// The client table; with rates, each client's notifications a second too.
void AddClients(std::vector<std::string>& lines, const BrokerStatusArea& status, const StatusRates* rates,
                const WallClock& clock)
{
    const uint32_t count = ClientsIn(status);
    if (count == 0) {
        lines.push_back(Labelled("clients", "none registered"));
        return;
    }
    lines.push_back(Labelled("clients", std::to_string(count) + " registered"));
    char row[200];
    std::snprintf(row, sizeof row, "     %3s %7s %7s %-*s %-10s %8s%s %6s %5s %s", "TAG", "THREAD", "PROCESS",
                  static_cast<int>(PROGRAM_WIDTH), "PROGRAM", "REGISTERED", "POSTED", rates ? "      /S" : "",
                  "FAILED", "LAST", "STATE");
    lines.push_back(row);
    for (uint32_t i = 0; i < count; ++i) {
        const ClientStatus& client = status.clients[i];
        char perSecond[16] = "";
        if (rates != nullptr) {
            std::snprintf(perSecond, sizeof perSecond, " %7s",
                          rates->measured && i < rates->posted.size() ? PerSecond(rates->posted[i]).c_str() : "-");
        }
        std::snprintf(row, sizeof row, "   %c %3u %7lu %7lu %-*s %-10s %8llu%s %6llu %5s %s",
                      client.state != 0 ? '!' : ' ', static_cast<unsigned>(client.tag),
                      static_cast<unsigned long>(client.threadId), static_cast<unsigned long>(client.processId),
                      static_cast<int>(PROGRAM_WIDTH),
                      ProgramName(client.exeName, sizeof client.exeName).c_str(),
                      LocalTimeText(client.registeredAtMs, clock).c_str(),
                      static_cast<unsigned long long>(client.posted), perSecond,
                      static_cast<unsigned long long>(client.failed),
                      client.lastFailure != 0 ? std::to_string(client.lastFailure).c_str() : "-",
                      StateText(client.state).c_str());
        lines.push_back(row);
    }
}

void AddBridge(std::vector<std::string>& lines, const BridgeShown& bridge, const WallClock& clock)
{
    const BridgeTotals& totals = bridge.snapshot.totals;
    lines.push_back(Labelled("bridge", "thread " + std::to_string(bridge.threadId) + ", listening on " +
                                           FieldText(totals.listening, sizeof totals.listening) + ", " +
                                           (totals.raw != 0 ? "raw" : "telnet") + ", since " +
                                           LocalTimeText(totals.startedAtMs, clock)));
    lines.push_back(INDENT + Counted(totals.accepted, "connection") + " served, " + Count(totals.refused) +
                    " refused, " + Count(totals.resets) + " reset for falling behind");
    const uint32_t count = ConnectionsIn(bridge.snapshot);
    if (count == 0) {
        lines.push_back(std::string(INDENT) + "no connection open");
        return;
    }
    char row[200];
    std::snprintf(row, sizeof row, "     %-27s %-10s %10s %10s %10s", "PEER", "CONNECTED", "TO PEER", "FROM PEER",
                  "BACKLOG");
    lines.push_back(row);
    for (uint32_t i = 0; i < count; ++i) {
        const BridgeConnectionStatus& connection = bridge.snapshot.connections[i];
        std::snprintf(row, sizeof row, "     %-27s %-10s %10llu %10llu %10llu",
                      FieldText(connection.peer, sizeof connection.peer).c_str(),
                      LocalTimeText(connection.connectedAtMs, clock).c_str(),
                      static_cast<unsigned long long>(connection.bytesToPeer),
                      static_cast<unsigned long long>(connection.bytesFromPeer),
                      static_cast<unsigned long long>(connection.backlog));
        lines.push_back(row);
    }
}

std::vector<std::string> Lines(const StatusShown& shown, const StatusRates* rates, const WallClock& clock)
{
    std::vector<std::string> lines = {ListLine(shown.broker, shown.writePos)};
    if (shown.snapshot == nullptr) {
        lines.push_back("  no status: the broker was started without --status or line settings, so it publishes "
                        "none; start it with them to see its line and clients here");
        return lines;
    }
    const BrokerStatusArea& status = *shown.snapshot;
    lines.push_back(Labelled("started", WhenText(status.counts.startedAtMs, clock)));
    AddLine(lines, status, clock);
    AddCounts(lines, status);
    if (rates != nullptr) {
        AddRates(lines, *rates);
    }
    AddClients(lines, status, rates, clock);
    for (const BridgeShown& bridge : shown.bridges) {
        AddBridge(lines, bridge, clock);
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
    return Lines(shown, nullptr, clock);
}

std::vector<std::string> TopLines(const StatusShown& shown, const StatusRates& rates, const WallClock& clock)
{
    std::vector<std::string> lines = {"broker_cli top, the broker on port " + std::to_string(shown.broker.portNumber) +
                                      " at " + LocalTimeText(clock.nowMs, clock) + ", every second until Ctrl-C",
                                      ""};
    for (const std::string& line : Lines(shown, &rates, clock)) {
        lines.push_back(line);
    }
    return lines;
}
