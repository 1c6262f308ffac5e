#include "reported_line.h"

#include "telnet_codes.h"

#include <cstddef>

namespace {

// By Parity's codes: none, odd, even, mark, space.
const uint8_t PARITY_VALUES[] = {1, 2, 3, 4, 5};
// By StopBits' codes: one, one and a half, two.
const uint8_t STOP_VALUES[] = {1, 3, 2};

// By FlowControl's codes. RFC 2217 names flow control by direction: what
// holds the port's sending back (outbound: CTS is its "hardware", DSR its
// own value) and which line the port drops to hold the device back (inbound:
// RTS is its "hardware", DTR its own value).
struct FlowValues {
    uint8_t outbound;
    uint8_t inbound;
};
const FlowValues FLOW_VALUES[] = {
    {CONTROL_FLOW_NONE, CONTROL_INBOUND_FLOW_NONE},          // none
    {CONTROL_FLOW_HARDWARE, CONTROL_INBOUND_FLOW_HARDWARE},  // CTS/RTS
    {CONTROL_FLOW_HARDWARE, CONTROL_INBOUND_FLOW_DTR},       // CTS/DTR
    {CONTROL_FLOW_DSR, CONTROL_INBOUND_FLOW_HARDWARE},       // DSR/RTS
    {CONTROL_FLOW_DSR, CONTROL_INBOUND_FLOW_DTR},            // DSR/DTR
    {CONTROL_FLOW_XON_XOFF, CONTROL_INBOUND_FLOW_XON_XOFF},  // XON/XOFF
};

// The value for a code the table has, else the default's: the codes come
// from another process's block, and a newer broker may know more of them.
template <class Value, size_t N, class Code>
Value ByCode(const Value (&values)[N], Code code, Value otherwise)
{
    const size_t index = static_cast<size_t>(code);
    return index < N ? values[index] : otherwise;
}

}  // namespace

LineSettings ReportedLine(const BrokerInfo& broker)
{
    LineSettings line;
    line.baudRate = static_cast<uint32_t>(broker.baudRate);
    return line;
}

LineSettings ReportedLine(const BrokerLine& line)
{
    LineSettings reported;
    reported.baudRate = static_cast<uint32_t>(line.baudRate);
    reported.dataBits = line.settings.dataBits;
    reported.parity = ByCode(PARITY_VALUES, line.settings.parity, reported.parity);
    reported.stopBits = ByCode(STOP_VALUES, line.settings.stopBits, reported.stopBits);
    const FlowValues flow = ByCode(FLOW_VALUES, line.settings.flow, FLOW_VALUES[0]);
    reported.outboundFlow = flow.outbound;
    reported.inboundFlow = flow.inbound;
    // A line as the driver had it is on: Windows raises DTR and RTS when a
    // port opens. One the flow control drives is never held (Driver here).
    reported.dtrOn = line.settings.dtr != ControlLine::Off;
    reported.rtsOn = line.settings.rts != ControlLine::Off;
    reported.up = line.up;
    return reported;
}
