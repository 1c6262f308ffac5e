// port_broker_client.dll: the C interface over the client library. Every
// exported function catches whatever the library throws and turns it into a
// result code and the calling thread's failure text.
#include "port_broker_client.h"

#include "broker_client.h"
#include "broker_selection.h"
#include "c_api_core.h"
#include "exe_dir_win32.h"

#include <windows.h>

#include <memory>
#include <new>
#include <string>
#include <utility>

struct pb_client {
    explicit pb_client(std::unique_ptr<BrokerClient> attached) : client(std::move(attached)) {}
    std::unique_ptr<BrokerClient> client;
    BurstHandOut handOut;
};

namespace {

// Runs body, which returns a pb_result, and lets nothing it throws out of
// the DLL: call names the function in the failure text.
template <typename Body>
pb_result Guarded(const char* call, Body body)
{
    const std::string prefix = std::string(call) + ": ";
    try {
        return body();
    } catch (const ClientError& error) {
        return Fail(ResultOf(error.Kind()), prefix + error.what());
    } catch (const std::bad_alloc&) {
        return Fail(PB_INTERNAL_ERROR, prefix + "out of memory");
    } catch (const std::exception& error) {
        return Fail(PB_INTERNAL_ERROR, prefix + error.what());
    } catch (...) {
        return Fail(PB_INTERNAL_ERROR, prefix + "an unknown failure");
    }
}

pb_result NoArgument(const char* call, const char* what)
{
    return Fail(PB_BAD_ARGUMENT, std::string(call) + ": " + what + " is NULL");
}

// PB_OK when the calling thread may use client; else the failure.
pb_result CheckClient(const char* call, const pb_client* client)
{
    if (client == nullptr) {
        return NoArgument(call, "the client");
    }
    const uint32_t owner = client->client->ThreadId();
    if (owner != GetCurrentThreadId()) {
        return Fail(PB_WRONG_THREAD, std::string(call) + ": the client belongs to thread " +
                                         std::to_string(owner) + ", which attached it, not to thread " +
                                         std::to_string(GetCurrentThreadId()));
    }
    return PB_OK;
}

pb_result CheckTag(const char* call, uint32_t tag)
{
    if (tag > 255) {
        return Fail(PB_BAD_ARGUMENT,
                    std::string(call) + ": tag " + std::to_string(tag) + " is not in 0..255");
    }
    return PB_OK;
}

void Describe(const BrokerInfo& broker, pb_broker_info& out)
{
    out.process_id = broker.processId;
    out.thread_id = broker.threadId;
    out.port_number = broker.portNumber;
    out.baud_rate = broker.baudRate;
    out.push = broker.push ? 1u : 0u;
}

// Attaches the calling thread to the one broker among those running that
// wanted names.
pb_result AttachChosen(const char* call, const BrokerWanted& wanted, const pb_options* options,
                       pb_client** client)
{
    if (client == nullptr) {
        return NoArgument(call, "the place for the client");
    }
    *client = nullptr;
    return Guarded(call, [&]() -> pb_result {
        const ClientOptions chosen = OptionsFrom(options);
        const BrokerChoice choice = ChooseBroker(wanted, FindBrokers(chosen.replyTimeoutMs),
                                                 "; attach to one by its thread id");
        if (!choice.whyNot.empty()) {
            return Fail(PB_NO_BROKER, std::string(call) + ": " + choice.whyNot);
        }
        *client = new pb_client(std::unique_ptr<BrokerClient>(new BrokerClient(choice.named[0], chosen)));
        return PB_OK;
    });
}

// Runs body(client) for a client the calling thread may use.
template <typename Body>
pb_result OnClient(const char* call, pb_client* client, Body body)
{
    const pb_result checked = CheckClient(call, client);
    if (checked != PB_OK) {
        return checked;
    }
    return Guarded(call, [&]() { return body(*client->client); });
}

}  // namespace

extern "C" {

uint32_t PB_CALL pb_version(void)
{
    return (static_cast<uint32_t>(PORT_BROKER_VERSION_MAJOR) << 16) |
           (static_cast<uint32_t>(PORT_BROKER_VERSION_MINOR) << 8) |
           static_cast<uint32_t>(PORT_BROKER_VERSION_PATCH);
}

uint32_t PB_CALL pb_last_error_text(char* buffer, uint32_t capacity)
{
    return CopyFailureText(buffer, capacity);
}

pb_result PB_CALL pb_start_broker(const char* exe_path, const char* port_name, int32_t baud_rate,
                                  const char* log_path, uint32_t flags, uint32_t timeout_ms,
                                  pb_broker_info* started)
{
    const char* const call = "pb_start_broker";
    if (port_name == nullptr) {
        return NoArgument(call, "the port name");
    }
    if (started == nullptr) {
        return NoArgument(call, "the place for the broker's description");
    }
    if ((flags & ~PB_START_PUSH) != 0) {
        return Fail(PB_BAD_ARGUMENT, std::string(call) + ": unknown flags " + std::to_string(flags));
    }
    return Guarded(call, [&]() -> pb_result {
        const std::string exe = exe_path != nullptr ? exe_path : ModuleDir() + BROKER_EXE_NAME;
        const BrokerMode mode = (flags & PB_START_PUSH) != 0 ? BrokerMode::Push : BrokerMode::Ticked;
        Describe(StartBroker(exe, port_name, baud_rate, log_path != nullptr ? log_path : "",
                             timeout_ms, mode),
                 *started);
        return PB_OK;
    });
}

pb_result PB_CALL pb_attach_thread(uint32_t broker_thread_id, const pb_options* options,
                                   pb_client** client)
{
    const char* const call = "pb_attach_thread";
    if (client == nullptr) {
        return NoArgument(call, "the place for the client");
    }
    *client = nullptr;
    return Guarded(call, [&]() -> pb_result {
        *client = new pb_client(std::unique_ptr<BrokerClient>(
            new BrokerClient(broker_thread_id, OptionsFrom(options))));
        return PB_OK;
    });
}

pb_result PB_CALL pb_attach_port(int32_t port_number, const pb_options* options, pb_client** client)
{
    BrokerWanted wanted;
    wanted.havePort = true;
    wanted.portNumber = port_number;
    return AttachChosen("pb_attach_port", wanted, options, client);
}

pb_result PB_CALL pb_attach_running(const pb_options* options, pb_client** client)
{
    return AttachChosen("pb_attach_running", BrokerWanted(), options, client);
}

pb_result PB_CALL pb_detach(pb_client* client)
{
    if (client == nullptr) {
        return PB_OK;
    }
    const pb_result checked = CheckClient("pb_detach", client);
    if (checked == PB_OK) {
        // The client's destructor unregisters and swallows its failures.
        delete client;
    }
    return checked;
}

pb_result PB_CALL pb_broker_info_of(const pb_client* client, pb_broker_info* broker)
{
    const char* const call = "pb_broker_info_of";
    if (client == nullptr) {
        return NoArgument(call, "the client");
    }
    if (broker == nullptr) {
        return NoArgument(call, "the place for the broker's description");
    }
    // Read only, and fixed since the attach: any thread may ask.
    Describe(client->client->Broker(), *broker);
    return PB_OK;
}

pb_result PB_CALL pb_query_tag(pb_client* client, uint32_t tag, int32_t* taken)
{
    const char* const call = "pb_query_tag";
    if (taken == nullptr) {
        return NoArgument(call, "the place for the answer");
    }
    const pb_result checked = CheckTag(call, tag);
    if (checked != PB_OK) {
        return checked;
    }
    return OnClient(call, client, [&](BrokerClient& attached) -> pb_result {
        *taken = attached.IsTagTaken(static_cast<uint8_t>(tag)) ? 1 : 0;
        return PB_OK;
    });
}

pb_result PB_CALL pb_register(pb_client* client, uint32_t tag)
{
    const char* const call = "pb_register";
    const pb_result checked = CheckTag(call, tag);
    if (checked != PB_OK) {
        return checked;
    }
    return OnClient(call, client, [&](BrokerClient& attached) -> pb_result {
        attached.Register(static_cast<uint8_t>(tag));
        return PB_OK;
    });
}

pb_result PB_CALL pb_unregister(pb_client* client)
{
    return OnClient("pb_unregister", client, [](BrokerClient& attached) -> pb_result {
        attached.Unregister();
        return PB_OK;
    });
}

pb_result PB_CALL pb_send(pb_client* client, const void* data, uint32_t size)
{
    if (data == nullptr && size > 0) {
        return NoArgument("pb_send", "the data");
    }
    return OnClient("pb_send", client, [&](BrokerClient& attached) -> pb_result {
        attached.Send(data, size);
        return PB_OK;
    });
}

pb_result PB_CALL pb_receive(pb_client* client, uint32_t timeout_ms, pb_burst* burst,
                             uint8_t* buffer, uint32_t capacity)
{
    const char* const call = "pb_receive";
    if (burst == nullptr) {
        return NoArgument(call, "the place for the burst");
    }
    *burst = NoBurst();
    return OnClient(call, client, [&](BrokerClient& attached) -> pb_result {
        if (!client->handOut.Holding()) {
            RingBurst received;
            if (!attached.Receive(received, timeout_ms)) {
                return PB_OK;
            }
            client->handOut.Hold(std::move(received));
        }
        return client->handOut.HandOut(*burst, buffer, capacity);
    });
}

pb_result PB_CALL pb_tick(pb_client* client)
{
    return OnClient("pb_tick", client, [](BrokerClient& attached) -> pb_result {
        attached.Tick();
        return PB_OK;
    });
}

pb_result PB_CALL pb_quit_broker(pb_client* client)
{
    return OnClient("pb_quit_broker", client, [](BrokerClient& attached) -> pb_result {
        attached.QuitBroker();
        return PB_OK;
    });
}

pb_result PB_CALL pb_wait_for_broker_end(pb_client* client, uint32_t timeout_ms, int32_t* ended)
{
    if (ended == nullptr) {
        return NoArgument("pb_wait_for_broker_end", "the place for the answer");
    }
    return OnClient("pb_wait_for_broker_end", client, [&](BrokerClient& attached) -> pb_result {
        *ended = attached.WaitForBrokerEnd(timeout_ms) ? 1 : 0;
        return PB_OK;
    });
}

}  // extern "C"
