#include "c_api_core.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Plain characters with no destructor: a thread that ends, or a DLL that is
// unloaded, leaves nothing behind to clean up.
thread_local char t_failureText[MAX_FAILURE_TEXT + 1];
thread_local uint32_t t_failureLength;

uint32_t OrDefault(uint32_t value, uint32_t otherwise)
{
    return value != 0 ? value : otherwise;
}

// Appends what fits of text to the thread's failure text.
void AppendFailureText(const char* text, size_t length) noexcept
{
    const size_t room = MAX_FAILURE_TEXT - t_failureLength;
    const uint32_t taken = static_cast<uint32_t>(std::min(length, room));
    std::memcpy(t_failureText + t_failureLength, text, taken);
    t_failureLength += taken;
    t_failureText[t_failureLength] = '\0';
}

// A code of the caller's line settings, refused when above highest.
template <typename Code>
Code CodeFrom(const char* field, uint32_t value, Code highest)
{
    const uint32_t top = static_cast<uint32_t>(highest);
    if (value > top) {
        throw ClientError(ClientErrorKind::BadArgument, std::string("line settings: ") + field + " " +
                                                            std::to_string(value) + " is not in 0.." +
                                                            std::to_string(top));
    }
    return static_cast<Code>(value);
}

PortSettings SettingsFrom(const pb_line_settings& line)
{
    PortSettings settings;
    if (line.data_bits != 0) {
        if (line.data_bits < 5 || line.data_bits > 8) {
            throw ClientError(ClientErrorKind::BadArgument,
                              "line settings: data_bits " + std::to_string(line.data_bits) +
                                  " is not in 5..8 (or 0, for 8)");
        }
        settings.dataBits = static_cast<uint8_t>(line.data_bits);
    }
    settings.parity = CodeFrom("parity", line.parity, Parity::Space);
    settings.stopBits = CodeFrom("stop_bits", line.stop_bits, StopBits::Two);
    settings.flow = CodeFrom("flow_control", line.flow_control, FlowControl::XonXoff);
    settings.dtr = CodeFrom("dtr", line.dtr, ControlLine::On);
    settings.rts = CodeFrom("rts", line.rts, ControlLine::On);
    return settings;
}

pb_line_settings SettingsOf(const PortSettings& settings)
{
    pb_line_settings line;
    line.parity = static_cast<uint32_t>(settings.parity);
    line.data_bits = settings.dataBits;
    line.stop_bits = static_cast<uint32_t>(settings.stopBits);
    line.flow_control = static_cast<uint32_t>(settings.flow);
    line.dtr = static_cast<uint32_t>(settings.dtr);
    line.rts = static_cast<uint32_t>(settings.rts);
    return line;
}

pb_result NoStatus(const char* call, const char* of, int32_t portNumber)
{
    return Fail(PB_NO_STATUS, std::string(call) + ": the broker on port " + std::to_string(portNumber) +
                                  " publishes no status" + (*of != '\0' ? " " : "") + of +
                                  "; start it with line settings or PB_START_STATUS");
}

pb_client_status ClientStatusOf(const ClientStatus& entry)
{
    pb_client_status out;
    std::memset(&out, 0, sizeof out);
    out.thread_id = entry.threadId;
    out.process_id = entry.processId;
    out.tag = entry.tag;
    out.state = entry.state;
    out.last_failure = entry.lastFailure;
    out.registered_at_ms = entry.registeredAtMs;
    out.posted = entry.posted;
    out.failed = entry.failed;
    std::memcpy(out.program, entry.exeName, sizeof out.program - 1);
    return out;
}

// The C header's numbers are the block's: a kind or bit moved in one and not
// the other would hand out counts under the wrong names.
static_assert(PB_REQUEST_QUERY == REQUEST_QUERY && PB_REQUEST_REGISTER == REQUEST_REGISTER &&
                  PB_REQUEST_UNREGISTER == REQUEST_UNREGISTER && PB_REQUEST_SEND == REQUEST_SEND &&
                  PB_REQUEST_QUIT == REQUEST_QUIT && PB_REQUEST_TICK == REQUEST_TICK &&
                  PB_REQUEST_CAPABILITIES == REQUEST_CAPABILITIES && PB_REQUEST_OTHER == REQUEST_OTHER &&
                  PB_REQUEST_KINDS == REQUEST_KINDS,
              "request kinds");
static_assert(PB_CLIENT_STUCK == CLIENT_STUCK && PB_CLIENT_ENDED == CLIENT_ENDED, "client states");
static_assert(PB_MAX_CLIENTS == STATUS_CLIENTS && PB_PROGRAM_NAME_SIZE == CLIENT_EXE_NAME_SIZE, "client table");

}  // namespace

pb_result ResultOf(ClientErrorKind kind)
{
    switch (kind) {
    case ClientErrorKind::NoBroker:
        return PB_NO_BROKER;
    case ClientErrorKind::BrokerGone:
        return PB_BROKER_GONE;
    case ClientErrorKind::TimedOut:
        return PB_TIMED_OUT;
    case ClientErrorKind::Refused:
        return PB_REFUSED;
    case ClientErrorKind::SendBufferBusy:
        return PB_SEND_BUFFER_BUSY;
    case ClientErrorKind::NotRegistered:
        return PB_NOT_REGISTERED;
    case ClientErrorKind::BadReply:
        return PB_BAD_REPLY;
    case ClientErrorKind::System:
        return PB_SYSTEM_ERROR;
    case ClientErrorKind::BadArgument:
        return PB_BAD_ARGUMENT;
    // Codes the C interface has always given for these: no broker to attach
    // to, no broker started. The text says which.
    case ClientErrorKind::SeveralBrokers:
    case ClientErrorKind::LineServed:
        return PB_NO_BROKER;
    }
    return PB_INTERNAL_ERROR;
}

pb_result Fail(pb_result code, const std::string& text)
{
    t_failureLength = 0;
    AppendFailureText(text.data(), text.size());
    return code;
}

pb_result Fail(pb_result code, const char* call, const char* text) noexcept
{
    t_failureLength = 0;
    AppendFailureText(call, std::strlen(call));
    AppendFailureText(": ", 2);
    AppendFailureText(text, std::strlen(text));
    return code;
}

uint32_t CopyFailureText(char* buffer, uint32_t capacity)
{
    if (buffer != nullptr && capacity > 0) {
        const uint32_t copied = std::min(t_failureLength, capacity - 1);
        std::memcpy(buffer, t_failureText, copied);
        buffer[copied] = '\0';
    }
    return t_failureLength;
}

ClientOptions OptionsFrom(const pb_options* options)
{
    ClientOptions chosen;
    if (options != nullptr) {
        chosen.replyTimeoutMs = OrDefault(options->reply_timeout_ms, chosen.replyTimeoutMs);
        chosen.sendBufferTimeoutMs =
            OrDefault(options->send_buffer_timeout_ms, chosen.sendBufferTimeoutMs);
        chosen.tickIntervalMs = OrDefault(options->tick_interval_ms, chosen.tickIntervalMs);
    }
    return chosen;
}

BrokerStartOptions StartOptionsFrom(uint32_t flags, uint32_t knownFlags, const pb_line_settings* line)
{
    if ((flags & ~knownFlags) != 0) {
        throw ClientError(ClientErrorKind::BadArgument, "unknown flags " + std::to_string(flags));
    }
    BrokerStartOptions options;
    options.mode = (flags & PB_START_PUSH) != 0 ? BrokerMode::Push : BrokerMode::Ticked;
    options.status = (flags & PB_START_STATUS) != 0;
    options.stay = (flags & PB_START_STAY) != 0;
    options.quietReads = (flags & PB_START_QUIET_READS) != 0;
    if (line != nullptr) {
        options.line = SettingsFrom(*line);
    }
    return options;
}

pb_result HandOutLine(bool published, const BrokerLine& line, int32_t portNumber,
                      pb_line_status& out)
{
    std::memset(&out, 0, sizeof out);
    if (!published) {
        return NoStatus("pb_line_status_of", "of its line", portNumber);
    }
    out.baud_rate = line.baudRate;
    out.settings = SettingsOf(line.settings);
    out.push = line.push ? 1u : 0u;
    out.up = line.up ? 1u : 0u;
    out.changed_at_ms = line.changedAtMs;
    out.times_lost = line.timesLost;
    out.times_back = line.timesBack;
    return PB_OK;
}

pb_result HandOutStatus(const BrokerStatusArea* snapshot, int32_t portNumber, pb_status& out,
                        pb_client_status* clients, uint32_t capacity, uint32_t* count)
{
    std::memset(&out, 0, sizeof out);
    if (count != nullptr) {
        *count = 0;
    }
    if (snapshot == nullptr) {
        return NoStatus("pb_status_of", "", portNumber);
    }
    HandOutLine(true, BrokerLineOf(*snapshot), portNumber, out.line);
    const BrokerCounts& counts = snapshot->counts;
    out.started_at_ms = counts.startedAtMs;
    out.bytes_read = counts.bytesRead;
    out.bytes_written = counts.bytesWritten;
    out.bursts = counts.bursts;
    std::memcpy(out.requests, counts.requests, sizeof out.requests);
    out.client_count = std::min(counts.clientCount, STATUS_CLIENTS);
    const uint32_t filled = std::min(out.client_count, capacity);
    for (uint32_t i = 0; i < filled; ++i) {
        clients[i] = ClientStatusOf(snapshot->clients[i]);
    }
    if (count != nullptr) {
        *count = filled;
    }
    return PB_OK;
}

void BurstHandOut::Hold(RingBurst burst)
{
    m_burst = std::move(burst);
    m_holding = true;
}

pb_result BurstHandOut::HandOut(pb_burst& out, uint8_t* buffer, uint32_t capacity)
{
    out.stream_offset = m_burst.streamOffset;
    out.lost = m_burst.lost;
    out.ring_start = m_burst.start;
    out.count = m_burst.count;
    out.size = static_cast<uint32_t>(m_burst.bytes.size());
    out.received = 0;
    if (out.size > capacity || (out.size > 0 && buffer == nullptr)) {
        return Fail(PB_BUFFER_TOO_SMALL, "pb_receive: the burst has " + std::to_string(out.size) +
                                             " bytes and the buffer holds " +
                                             std::to_string(buffer == nullptr ? 0 : capacity) +
                                             "; it is kept for the next call");
    }
    if (out.size > 0) {
        std::memcpy(buffer, m_burst.bytes.data(), out.size);
    }
    out.received = 1;
    m_holding = false;
    m_burst = RingBurst();
    return PB_OK;
}

pb_burst NoBurst()
{
    pb_burst none;
    std::memset(&none, 0, sizeof none);
    return none;
}
