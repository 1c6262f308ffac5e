#include "status_json.h"

#include "port_settings.h"

#include <cstdio>
#include <vector>

namespace {

const uint32_t JSON_FORMAT = 1;

using Fields = std::vector<std::string>;

std::string Field(const char* name, const std::string& value)
{
    return "\"" + std::string(name) + "\":" + value;
}

std::string Joined(const char* open, const Fields& items, const char* close)
{
    std::string text = open;
    for (size_t i = 0; i < items.size(); ++i) {
        text += (i > 0 ? "," : "") + items[i];
    }
    return text + close;
}

std::string Object(const Fields& fields)
{
    return Joined("{", fields, "}");
}

std::string Array(const Fields& items)
{
    return Joined("[", items, "]");
}

std::string Number(uint64_t value)
{
    return std::to_string(value);
}

std::string Bool(bool value)
{
    return value ? "true" : "false";
}

std::string TextField(const char* field, size_t size)
{
    return JsonString(FieldText(field, size));
}

std::string BrokerObject(const StatusShown& shown)
{
    const BrokerInfo& broker = shown.broker;
    Fields fields = {Field("port_number", std::to_string(broker.portNumber)),
                     Field("process_id", Number(broker.processId)),
                     Field("thread_id", Number(broker.threadId)),
                     Field("baud_rate", std::to_string(broker.baudRate)),
                     Field("push", Bool(broker.push)),
                     Field("write_pos", std::to_string(shown.writePos)),
                     Field("status", Bool(shown.snapshot != nullptr))};
    if (shown.snapshot != nullptr) {
        fields.push_back(Field("started_at_ms", Number(shown.snapshot->counts.startedAtMs)));
    }
    return Object(fields);
}

std::string LineObject(const LineStatus& line)
{
    const PortSettings settings = PortSettingsOf(line);
    return Object({Field("baud_rate", Number(line.baudRate)),
                   Field("data_bits", Number(settings.dataBits)),
                   Field("parity", JsonString(ParityName(settings.parity))),
                   Field("stop_bits", JsonString(StopBitsName(settings.stopBits))),
                   Field("flow", JsonString(FlowControlName(settings.flow))),
                   Field("dtr", JsonString(ControlLineName(settings.dtr))),
                   Field("rts", JsonString(ControlLineName(settings.rts))),
                   Field("up", Bool(line.up != 0)),
                   Field("changed_at_ms", Number(line.changedAtMs)),
                   Field("times_lost", Number(line.timesLost)),
                   Field("times_back", Number(line.timesBack))});
}

std::string CountsObject(const BrokerCounts& counts)
{
    Fields requests;
    for (uint32_t kind = 0; kind < REQUEST_KINDS; ++kind) {
        requests.push_back(Field(RequestKindName(kind), Number(counts.requests[kind])));
    }
    return Object({Field("bytes_read", Number(counts.bytesRead)),
                   Field("bytes_written", Number(counts.bytesWritten)),
                   Field("bursts", Number(counts.bursts)),
                   Field("requests", Object(requests))});
}

std::string ClientsArray(const BrokerStatusArea& status)
{
    Fields clients;
    for (uint32_t i = 0; i < ClientsIn(status); ++i) {
        const ClientStatus& client = status.clients[i];
        clients.push_back(Object({Field("tag", Number(client.tag)),
                                  Field("thread_id", Number(client.threadId)),
                                  Field("process_id", Number(client.processId)),
                                  Field("program", TextField(client.exeName, sizeof client.exeName)),
                                  Field("registered_at_ms", Number(client.registeredAtMs)),
                                  Field("posted", Number(client.posted)),
                                  Field("failed", Number(client.failed)),
                                  Field("last_failure", Number(client.lastFailure)),
                                  Field("stuck", Bool((client.state & CLIENT_STUCK) != 0)),
                                  Field("ended", Bool((client.state & CLIENT_ENDED) != 0))}));
    }
    return Array(clients);
}

std::string BridgesArray(const std::vector<BridgeShown>& shown)
{
    Fields bridges;
    for (const BridgeShown& bridge : shown) {
        const BridgeTotals& totals = bridge.snapshot.totals;
        Fields connections;
        for (uint32_t i = 0; i < ConnectionsIn(bridge.snapshot); ++i) {
            const BridgeConnectionStatus& connection = bridge.snapshot.connections[i];
            connections.push_back(Object({Field("peer", TextField(connection.peer, sizeof connection.peer)),
                                          Field("connected_at_ms", Number(connection.connectedAtMs)),
                                          Field("bytes_to_peer", Number(connection.bytesToPeer)),
                                          Field("bytes_from_peer", Number(connection.bytesFromPeer)),
                                          Field("backlog", Number(connection.backlog))}));
        }
        bridges.push_back(Object({Field("thread_id", Number(bridge.threadId)),
                                  Field("listening", TextField(totals.listening, sizeof totals.listening)),
                                  Field("raw", Bool(totals.raw != 0)),
                                  Field("started_at_ms", Number(totals.startedAtMs)),
                                  Field("accepted", Number(totals.accepted)),
                                  Field("refused", Number(totals.refused)),
                                  Field("resets", Number(totals.resets)),
                                  Field("connections", Array(connections))}));
    }
    return Array(bridges);
}

}  // namespace

std::string JsonString(const std::string& text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20 || byte > 0x7E) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", byte);
            quoted += escape;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

std::string StatusJson(const StatusShown& shown, const WallClock& clock)
{
    Fields fields = {Field("format", Number(JSON_FORMAT)), Field("now_ms", Number(clock.nowMs)),
                     Field("broker", BrokerObject(shown))};
    if (shown.snapshot != nullptr) {
        fields.push_back(Field("line", LineObject(shown.snapshot->line)));
        fields.push_back(Field("counts", CountsObject(shown.snapshot->counts)));
        fields.push_back(Field("clients", ClientsArray(*shown.snapshot)));
        fields.push_back(Field("bridges", BridgesArray(shown.bridges)));
    }
    return Object(fields);
}
