#include "message_protocol.h"

#include "client_table.h"
#include "shared_port_area.h"
#include "status_counting.h"

#include <cstdio>

namespace {

void Reply(const BrokerMessage& msg, uint32_t wParam, uint32_t lParam)
{
    // Whether the reply got through changes nothing: the state stands as if it had.
    PostWithRetry(msg.wParam, msg.message, wParam, lParam);
}

void ReplySettings(const BrokerMessage& msg, const BrokerSettings& settings, uint32_t flags)
{
    Reply(msg, static_cast<uint32_t>(settings.portNumber) | flags,
          static_cast<uint32_t>(settings.baudRate));
}

void HandleSend(const BrokerMessage& msg, SerialLink& port)
{
    if (FindClient(msg.wParam) != nullptr) {
        const int32_t count = static_cast<int32_t>(msg.lParam);
        int32_t written = 0;
        if (count >= 0 && count <= SEND_BUFFER_SIZE) {
            PortError error;
            bool timedOut = false;
            if (!port.Write(g_sharedArea->SendBuffer, count, written, timedOut, error)) {
                LogPortError("WriteBytes", error);
                written = 0;
            } else if (timedOut) {
                std::printf("Write timed out: %d of %d Bytes\n", static_cast<int>(written),
                            static_cast<int>(count));
            }
        }
        CountWritten(written);
        // The reply claims only what the driver took: a write cut short is
        // answered with its part, and nothing written (a count of 0 included)
        // with (0, 0), where an echo of the count would claim bytes that never
        // went out.
        const uint32_t claimed = static_cast<uint32_t>(written);
        Reply(msg, claimed, claimed);
    }
    // Cleared last, registered or not, so a client waiting on the flag sees
    // the buffer free only once the broker is done with it.
    g_sharedArea->SendFlag = 0;
}

MessageOutcome HandleUnknown(const BrokerMessage& msg)
{
    std::printf("Message=%d, wParam=%d, lParam=%d\n", static_cast<int>(msg.message),
                static_cast<int>(msg.wParam), static_cast<int>(msg.lParam));
    return MessageOutcome::Dispatch;
}

}  // namespace

MessageOutcome HandleMessage(const BrokerMessage& msg, const BrokerSettings& settings,
                             SerialLink& port)
{
    CountRequest(msg.message);
    switch (msg.message) {
    case WM_BROKER_QUERY: {
        std::printf("QUERY: CLIENT=%X,%X\n", msg.wParam, msg.lParam);
        const bool held = FindLiveTag(msg.lParam) != nullptr;
        ReplySettings(msg, settings, held ? QUERY_TAG_HELD : 0);
        return MessageOutcome::Serve;
    }
    case WM_BROKER_REGISTER:
        std::printf("Register: CLIENT=%X,%X\n", msg.wParam, msg.lParam);
        if (RegisterClient(msg.wParam, msg.lParam)) {
            ReplySettings(msg, settings, 0);
        } else {
            Reply(msg, 0, 0);
        }
        return MessageOutcome::Serve;
    case WM_BROKER_UNREGISTER:
        std::printf("UnRegister: CLIENT=%X,%X\n", msg.wParam, msg.lParam);
        UnregisterClient(msg.wParam);
        ReplySettings(msg, settings, 0);
        if (g_clientTable.Count == 0) {
            std::printf("NO CLIENT!\n");
            return settings.stay ? MessageOutcome::Serve : MessageOutcome::End;
        }
        return MessageOutcome::Serve;
    case WM_BROKER_SEND:
        std::printf("Send: CLIENT=%X,%X\n", msg.wParam, msg.lParam);
        HandleSend(msg, port);
        return MessageOutcome::Serve;
    case WM_BROKER_DATA:
        return MessageOutcome::Serve;
    case WM_BROKER_QUIT:
        std::printf("Quit: CLIENT=%X,%X\n", msg.wParam, msg.lParam);
        return MessageOutcome::End;
    case WM_BROKER_TICK:
        std::printf("_\n");
        return MessageOutcome::Serve;
    case WM_BROKER_CAPABILITIES:
        if (!settings.push && !settings.status) {
            return HandleUnknown(msg);
        }
        std::printf("Capabilities: CLIENT=%X,%X\n", msg.wParam, msg.lParam);
        Reply(msg, (settings.push ? CAPABILITY_PUSH : 0) | (settings.status ? CAPABILITY_STATUS : 0), 0);
        return MessageOutcome::Serve;
    default:
        return HandleUnknown(msg);
    }
}
