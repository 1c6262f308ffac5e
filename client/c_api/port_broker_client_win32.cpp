// port_broker_client.dll: the C interface over the client library. Every
// exported function runs whole inside Guarded, which turns whatever is thrown
// into a result code and the calling thread's failure text.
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

// A failure the interface finds itself (a bad argument, the wrong thread),
// thrown to Guarded as the library throws its own.
struct CallFailure {
    pb_result code;
    std::string text;
};

template <typename Body>
pb_result Guarded(const char* call, Body body) noexcept
{
    try {
        return body();
    } catch (const CallFailure& failure) {
        return Fail(failure.code, call, failure.text.c_str());
    } catch (const ClientError& error) {
        return Fail(ResultOf(error.Kind()), call, error.what());
    } catch (const std::bad_alloc&) {
        return Fail(PB_INTERNAL_ERROR, call, "out of memory");
    } catch (const std::exception& error) {
        return Fail(PB_INTERNAL_ERROR, call, error.what());
    } catch (...) {
        return Fail(PB_INTERNAL_ERROR, call, "an unknown failure");
    }
}

void NeedPointer(const void* pointer, const char* what)
{
    if (pointer == nullptr) {
        throw CallFailure{PB_BAD_ARGUMENT, std::string(what) + " is NULL"};
    }
}

template <typename T>
T& Need(T* pointer, const char* what)
{
    NeedPointer(pointer, what);
    return *pointer;
}

uint8_t Tag(uint32_t tag)
{
    if (tag > 255) {
        throw CallFailure{PB_BAD_ARGUMENT, "tag " + std::to_string(tag) + " is not in 0..255"};
    }
    return static_cast<uint8_t>(tag);
}

// The client, when the calling thread is the one that attached it.
pb_client& Owned(pb_client* client)
{
    pb_client& owned = Need(client, "the client");
    const uint32_t owner = owned.client->ThreadId();
    if (owner != GetCurrentThreadId()) {
        throw CallFailure{PB_WRONG_THREAD, "the client belongs to thread " + std::to_string(owner) +
                                               ", which attached it, not to thread " +
                                               std::to_string(GetCurrentThreadId())};
    }
    return owned;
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
    return Guarded(call, [&]() {
        pb_client*& attached = Need(client, "the place for the client");
        attached = nullptr;
        const ClientOptions chosen = OptionsFrom(options);
        const BrokerInfo broker =
            LocateBroker(wanted, chosen.replyTimeoutMs, "; attach to one by its thread id");
        attached = new pb_client(std::unique_ptr<BrokerClient>(new BrokerClient(broker, chosen)));
        return PB_OK;
    });
}

// Which start call it is, and the flags it takes: pb_start_broker keeps
// refusing the flags that came after it.
struct StartCall {
    const char* name;
    uint32_t knownFlags;
};

// Both start calls, so that whatever one checks of its arguments the other
// checks too.
pb_result StartAs(const StartCall& call, const char* exe_path, const char* port_name,
                  int32_t baud_rate, const pb_line_settings* line, const char* log_path,
                  uint32_t flags, uint32_t timeout_ms, pb_broker_info* started)
{
    return Guarded(call.name, [&]() {
        const char& port = Need(port_name, "the port name");
        pb_broker_info& out = Need(started, "the place for the broker's description");
        const BrokerStartOptions options = StartOptionsFrom(flags, call.knownFlags, line);
        const std::string exe = exe_path != nullptr ? exe_path : ModuleDir() + BROKER_EXE_NAME;
        Describe(StartBroker(exe, &port, baud_rate, log_path != nullptr ? log_path : "", timeout_ms, options),
                 out);
        return PB_OK;
    });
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
    const StartCall call = {"pb_start_broker", PB_START_PUSH};
    return StartAs(call, exe_path, port_name, baud_rate, nullptr, log_path, flags, timeout_ms, started);
}

pb_result PB_CALL pb_start_broker_with(const char* exe_path, const char* port_name,
                                       int32_t baud_rate, const pb_line_settings* line,
                                       const char* log_path, uint32_t flags, uint32_t timeout_ms,
                                       pb_broker_info* started)
{
    const StartCall call = {"pb_start_broker_with",
                            PB_START_PUSH | PB_START_STATUS | PB_START_STAY | PB_START_QUIET_READS};
    return StartAs(call, exe_path, port_name, baud_rate, line, log_path, flags, timeout_ms, started);
}

pb_result PB_CALL pb_attach_thread(uint32_t broker_thread_id, const pb_options* options,
                                   pb_client** client)
{
    return Guarded("pb_attach_thread", [&]() {
        pb_client*& attached = Need(client, "the place for the client");
        attached = nullptr;
        attached = new pb_client(std::unique_ptr<BrokerClient>(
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
    return Guarded("pb_detach", [&]() {
        if (client != nullptr) {
            // The client's destructor unregisters and swallows its failures.
            delete &Owned(client);
        }
        return PB_OK;
    });
}

pb_result PB_CALL pb_broker_info_of(const pb_client* client, pb_broker_info* broker)
{
    return Guarded("pb_broker_info_of", [&]() {
        // Fixed since the attach, and only read: any thread may ask.
        Describe(Need(client, "the client").client->Broker(),
                 Need(broker, "the place for the broker's description"));
        return PB_OK;
    });
}

pb_result PB_CALL pb_line_status_of(const pb_client* client, pb_line_status* status)
{
    return Guarded("pb_line_status_of", [&]() {
        pb_line_status& out = Need(status, "the place for the line's status");
        // The status block is mapped since the attach and only read: any
        // thread may ask, as for pb_broker_info_of.
        const BrokerClient& attached = *Need(client, "the client").client;
        BrokerLine line;
        const bool published = attached.Line(line);
        return HandOutLine(published, line, attached.Broker().portNumber, out);
    });
}

pb_result PB_CALL pb_status_of(const pb_client* client, pb_status* status, pb_client_status* clients,
                               uint32_t capacity, uint32_t* count)
{
    return Guarded("pb_status_of", [&]() {
        pb_status& out = Need(status, "the place for the status");
        if (capacity > 0) {
            NeedPointer(clients, "the place for the clients");
        }
        // Read only, out of the block mapped since the attach, as for
        // pb_line_status_of: any thread may ask.
        const BrokerClient& attached = *Need(client, "the client").client;
        std::unique_ptr<BrokerStatusArea> snapshot(new BrokerStatusArea());
        const bool published = attached.Status(*snapshot);
        return HandOutStatus(published ? snapshot.get() : nullptr, attached.Broker().portNumber, out, clients,
                             capacity, count);
    });
}

pb_result PB_CALL pb_query_tag(pb_client* client, uint32_t tag, int32_t* taken)
{
    return Guarded("pb_query_tag", [&]() {
        int32_t& answer = Need(taken, "the place for the answer");
        answer = Owned(client).client->IsTagTaken(Tag(tag)) ? 1 : 0;
        return PB_OK;
    });
}

pb_result PB_CALL pb_register(pb_client* client, uint32_t tag)
{
    return Guarded("pb_register", [&]() {
        Owned(client).client->Register(Tag(tag));
        return PB_OK;
    });
}

pb_result PB_CALL pb_unregister(pb_client* client)
{
    return Guarded("pb_unregister", [&]() {
        Owned(client).client->Unregister();
        return PB_OK;
    });
}

namespace {

// pb_send and pb_begin_send: the same checks, then the client's own call.
pb_result SendThrough(const char* function, pb_client* client, const void* data, uint32_t size,
                      void (BrokerClient::*send)(const void*, size_t))
{
    return Guarded(function, [&]() {
        pb_client& owned = Owned(client);
        if (size > 0) {
            NeedPointer(data, "the data");
        }
        (owned.client.get()->*send)(data, size);
        return PB_OK;
    });
}

}  // namespace

pb_result PB_CALL pb_send(pb_client* client, const void* data, uint32_t size)
{
    return SendThrough("pb_send", client, data, size, &BrokerClient::Send);
}

pb_result PB_CALL pb_begin_send(pb_client* client, const void* data, uint32_t size)
{
    return SendThrough("pb_begin_send", client, data, size, &BrokerClient::BeginSend);
}

pb_result PB_CALL pb_finish_send(pb_client* client)
{
    return Guarded("pb_finish_send", [&]() {
        Owned(client).client->FinishSend();
        return PB_OK;
    });
}

pb_result PB_CALL pb_try_finish_send(pb_client* client, int32_t* finished)
{
    return Guarded("pb_try_finish_send", [&]() {
        int32_t& out = Need(finished, "the place for whether it finished");
        out = 0;
        pb_client& owned = Owned(client);
        out = 1;  // a failure ends the send too
        out = owned.client->TryFinishSend() ? 1 : 0;
        return PB_OK;
    });
}

pb_result PB_CALL pb_receive(pb_client* client, uint32_t timeout_ms, pb_burst* burst,
                             uint8_t* buffer, uint32_t capacity)
{
    return Guarded("pb_receive", [&]() {
        pb_burst& out = Need(burst, "the place for the burst");
        out = NoBurst();
        pb_client& owned = Owned(client);
        if (!owned.handOut.Holding()) {
            RingBurst received;
            if (!owned.client->Receive(received, timeout_ms)) {
                return PB_OK;
            }
            owned.handOut.Hold(std::move(received));
        }
        return owned.handOut.HandOut(out, buffer, capacity);
    });
}

pb_result PB_CALL pb_tick(pb_client* client)
{
    return Guarded("pb_tick", [&]() {
        Owned(client).client->Tick();
        return PB_OK;
    });
}

pb_result PB_CALL pb_quit_broker(pb_client* client)
{
    return Guarded("pb_quit_broker", [&]() {
        Owned(client).client->QuitBroker();
        return PB_OK;
    });
}

pb_result PB_CALL pb_wait_for_broker_end(pb_client* client, uint32_t timeout_ms, int32_t* ended)
{
    return Guarded("pb_wait_for_broker_end", [&]() {
        int32_t& answer = Need(ended, "the place for the answer");
        answer = Owned(client).client->WaitForBrokerEnd(timeout_ms) ? 1 : 0;
        return PB_OK;
    });
}

}  // extern "C"
