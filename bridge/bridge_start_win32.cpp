#include "bridge_start_win32.h"

#include "bridge_log.h"
#include "bridge_loop_win32.h"
#include "bridge_status.h"
#include "broker_client.h"
#include "exit_status.h"
#include "listener_win32.h"
#include "status_block_win32.h"
#include "stop_request_win32.h"
#include "winsock_win32.h"

#include <string>
#include <vector>

namespace {

int Fail(int status, const std::string& why)
{
    ErrorLine(why);
    return status;
}

// ", only from 10.0.0.7, fd00::/8" as --allow gave them; nothing without.
std::string AllowedText(const std::vector<AddressBlock>& allowed)
{
    std::string text;
    for (const AddressBlock& block : allowed) {
        text += (text.empty() ? ", only from " : ", ") + block.text;
    }
    return text;
}

int Serve(const BridgeOptions& options, Listener& listener)
{
    BrokerClient client(LocateBroker(options.broker, options.timeoutMs, CHOOSE_WITH_OPTIONS),
                        ClientOptionsWith(options.timeoutMs, options.tickMs));
    client.Register(options.tag);
    const BrokerInfo& broker = client.Broker();
    LogLine("tag " + std::to_string(options.tag) + " at the broker on port " +
            std::to_string(broker.portNumber) + " (thread " + std::to_string(broker.threadId) + ", " +
            std::to_string(broker.baudRate) + " baud, " + (broker.push ? "push mode" : "tick mode") + ")");
    BrokerLine line;
    if (client.Line(line)) {
        LogLine("the broker's line: " + DescribeBrokerLine(line));
    }
    LogLine("listening on " + listener.address + " (" +
            (options.raw ? "raw bytes" : "telnet with RFC 2217") + ", at most " +
            CountOf(options.maxClients, "client") + AllowedText(options.allowed) + ")");
    // A bridge publishes its connections only beside a broker that publishes
    // its status: whoever started that broker without one sees nothing new.
    BridgeStatusBlock block;
    BridgePublishing publishing;
    if (broker.status) {
        block = BridgeStatusBlock::Create(BridgeStatusAreaName(broker.portNumber, client.ThreadId()));
        publishing.area = block.Area();
        publishing.totals = BridgeTotalsAt(listener.address, options.raw, StatusClockMs());
        if (publishing.area == nullptr) {
            // Serving matters more than telling about it.
            LogLine("no status of the connections: " + block.Describe());
        }
    }
    // The client unregisters as it goes: the broker keeps running unless the
    // bridge was its last client and it was started without --stay.
    return RunBridgeLoop(client, std::move(listener.socket), options, StopRequestEvent(), publishing);
}

}  // namespace

int RunBridge(const BridgeOptions& options)
{
    const WinsockSession winsock;
    if (!winsock.Started()) {
        return Fail(EXIT_OTHER_FAILURE, "cannot start Winsock " + SocketErrorCodeText(winsock.Error()));
    }
    // Before the registration: a bridge that cannot listen must not have
    // registered, since its unregistration would end a broker it was the
    // only client of.
    Listener listener;
    std::string error;
    if (!Listen(options.listenHost, options.listenPort, listener, error)) {
        return Fail(EXIT_CANNOT_LISTEN, error);
    }
    try {
        return Serve(options, listener);
    } catch (const ClientError& failure) {
        return Fail(ExitStatusOf(failure.Kind()), failure.what());
    }
}
