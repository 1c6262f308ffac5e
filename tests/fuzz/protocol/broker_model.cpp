#include "broker_model.h"

#include "broker_protocol.h"
#include "expected_log.h"

MessageOutcome BrokerModel::ExpectMessage(const BrokerMessage& msg)
{
    std::string& log = expected.log;
    const uint32_t portNumber = static_cast<uint32_t>(settings.portNumber);
    const uint32_t baudRate = static_cast<uint32_t>(settings.baudRate);
    switch (msg.message) {
    case WM_BROKER_QUERY: {
        AppendRequestLine(log, "QUERY", msg);
        const bool held = table.LiveTagHeld(msg.lParam);
        table.Post(msg.wParam, msg.message, held ? (portNumber | 0x10000u) : portNumber,
                   baudRate);
        return MessageOutcome::Serve;
    }
    case WM_BROKER_REGISTER:
        AppendRequestLine(log, "Register", msg);
        if (table.Register(msg.wParam, msg.lParam)) {
            table.Post(msg.wParam, msg.message, portNumber, baudRate);
        } else {
            table.Post(msg.wParam, msg.message, 0, 0);
        }
        return MessageOutcome::Serve;
    case WM_BROKER_UNREGISTER:
        AppendRequestLine(log, "UnRegister", msg);
        table.Unregister(msg.wParam);
        table.Post(msg.wParam, msg.message, portNumber, baudRate);
        if (table.Entries().empty()) {
            AppendNoClientLine(log);
            return MessageOutcome::End;
        }
        return MessageOutcome::Serve;
    case WM_BROKER_SEND:
        AppendRequestLine(log, "Send", msg);
        sendPath.ExpectSend(msg);
        return MessageOutcome::Serve;
    case WM_BROKER_DATA:
        return MessageOutcome::Serve;
    case WM_BROKER_QUIT:
        AppendRequestLine(log, "Quit", msg);
        return MessageOutcome::End;
    case WM_BROKER_TICK:
        AppendTickLine(log);
        return MessageOutcome::Serve;
    case WM_BROKER_CAPABILITIES:
        if (!settings.push) {
            return ExpectUnknown(msg);
        }
        AppendRequestLine(log, "Capabilities", msg);
        table.Post(msg.wParam, msg.message, 0x1, 0);
        return MessageOutcome::Serve;
    default:
        return ExpectUnknown(msg);
    }
}

MessageOutcome BrokerModel::ExpectUnknown(const BrokerMessage& msg)
{
    AppendUnknownLine(expected.log, msg);
    return MessageOutcome::Dispatch;
}

// Read everything waiting, then log and announce what was read.
void BrokerModel::ExpectPoll()
{
    const size_t total = port.ExpectReads();
    if (total == 0) {
        return;
    }
    const int32_t start = ring.Append(port.Waiting(), total);
    AppendReadLine(expected.log, total, ring.WritePos());
    for (const auto& entry : table.Entries()) {
        table.Notify(entry.first, start, static_cast<int32_t>(total));
    }
}

void BrokerModel::Begin()
{
    expected.Clear();
    table.Begin();
    port.Begin();
    ring.Begin();
}

void BrokerModel::Check(int step) const
{
    table.Check(step);
    port.Check(step);
    sendPath.Check(step);
    ring.Check(step);
}
