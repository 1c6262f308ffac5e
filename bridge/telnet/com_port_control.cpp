#include "com_port_control.h"

#include "telnet_codes.h"
#include "telnet_output.h"

#include <string>

namespace {

const char SIGNATURE[] = "port broker network bridge " PORT_BROKER_VERSION;

// The bridge never reads the port's modem lines (the broker owns the port).
// While the line is there, CTS and DSR are reported on: without flow control
// they never hold the port's sending back, and with it the port itself waits
// for them, so a client that waits for them before it writes does not wait
// for ever. While the broker has lost the line they are off, as a device
// that went away would show. Carrier and ring are not known, and reported
// off.
uint8_t ModemStateOf(const LineSettings& line)
{
    return line.up ? MODEM_CTS | MODEM_DSR : 0;
}

// No line errors are ever reported: the bridge does not see them.
const uint8_t LINE_STATE = 0;

const char* const COMMAND_NAMES[] = {
    "SIGNATURE",           "SET-BAUDRATE",       "SET-DATASIZE",       "SET-PARITY",
    "SET-STOPSIZE",        "SET-CONTROL",        "NOTIFY-LINESTATE",   "NOTIFY-MODEMSTATE",
    "FLOWCONTROL-SUSPEND", "FLOWCONTROL-RESUME", "SET-LINESTATE-MASK", "SET-MODEMSTATE-MASK",
    "PURGE-DATA"};
const uint8_t COMMAND_COUNT = sizeof COMMAND_NAMES / sizeof COMMAND_NAMES[0];

// A peer's own signature in the log: printable ASCII only, and not too much.
const size_t SIGNATURE_NOTE_LIMIT = 80;

// SET-CONTROL's values fall in five groups, each about one thing the port
// has: its outbound flow control, BREAK, DTR, RTS, its inbound flow control.
// A request (a value that names no state) is answered with the group's state
// as the port has it, and so is a value that names a state: the port keeps
// what it has, and a request for another state is noted. The broker never
// sets BREAK. pyserial's client asks for flow control and raises DTR and RTS
// at open, and checks each answer against what it asked for.
enum class ControlGroup { OutboundFlow, Break, Dtr, Rts, InboundFlow };

struct ControlRow {
    ControlGroup group;
    const char* state;  // the state the value names; null for a request
};

const ControlRow CONTROL_ROWS[] = {
    {ControlGroup::OutboundFlow, nullptr},
    {ControlGroup::OutboundFlow, "no flow control"},
    {ControlGroup::OutboundFlow, "XON/XOFF flow control"},
    {ControlGroup::OutboundFlow, "hardware flow control"},
    {ControlGroup::Break, nullptr},
    {ControlGroup::Break, "BREAK on"},
    {ControlGroup::Break, "BREAK off"},
    {ControlGroup::Dtr, nullptr},
    {ControlGroup::Dtr, "DTR on"},
    {ControlGroup::Dtr, "DTR off"},
    {ControlGroup::Rts, nullptr},
    {ControlGroup::Rts, "RTS on"},
    {ControlGroup::Rts, "RTS off"},
    {ControlGroup::InboundFlow, nullptr},
    {ControlGroup::InboundFlow, "no inbound flow control"},
    {ControlGroup::InboundFlow, "inbound XON/XOFF flow control"},
    {ControlGroup::InboundFlow, "inbound hardware flow control"},
    {ControlGroup::OutboundFlow, "DCD flow control"},
    {ControlGroup::InboundFlow, "inbound DTR flow control"},
    {ControlGroup::OutboundFlow, "DSR flow control"},
};
const size_t CONTROL_ROW_COUNT = sizeof CONTROL_ROWS / sizeof CONTROL_ROWS[0];

// The value that names the state the port has in that group.
uint8_t ControlState(const LineSettings& line, ControlGroup group)
{
    switch (group) {
    case ControlGroup::OutboundFlow:
        return line.outboundFlow;
    case ControlGroup::Break:
        return CONTROL_BREAK_OFF;
    case ControlGroup::Dtr:
        return line.dtrOn ? CONTROL_DTR_ON : CONTROL_DTR_OFF;
    case ControlGroup::Rts:
        return line.rtsOn ? CONTROL_RTS_ON : CONTROL_RTS_OFF;
    default:
        return line.inboundFlow;
    }
}

// How the log names the state the port keeps: a control line the inbound
// flow control drives is said to be its.
std::string KeptState(const LineSettings& line, ControlGroup group, uint8_t state)
{
    const std::string named = state < CONTROL_ROW_COUNT && CONTROL_ROWS[state].state != nullptr
                                  ? CONTROL_ROWS[state].state
                                  : "SET-CONTROL value " + std::to_string(state);
    const bool driven =
        (group == ControlGroup::Dtr && line.inboundFlow == CONTROL_INBOUND_FLOW_DTR) ||
        (group == ControlGroup::Rts && line.inboundFlow == CONTROL_INBOUND_FLOW_HARDWARE);
    return driven ? named + " (the flow control drives it)" : named;
}

// "SET-BAUDRATE", "PURGE-DATA", ...; "command 55" for one RFC 2217 lacks.
std::string CommandName(uint8_t command)
{
    if (command < COMMAND_COUNT) {
        return COMMAND_NAMES[command];
    }
    if (command >= COM_PORT_SERVER_OFFSET && command < COM_PORT_SERVER_OFFSET + COMMAND_COUNT) {
        return std::string("the server's ") + COMMAND_NAMES[command - COM_PORT_SERVER_OFFSET];
    }
    return "command " + std::to_string(command);
}

// The note for a request to change what the broker's port has.
std::string CannotChangeNote(const std::string& asked, const std::string& kept)
{
    return "peer asked for " + asked + "; the port keeps " + kept +
           ": the bridge cannot change it since the broker owns the port";
}

void Answer(uint8_t command, uint8_t value, std::vector<uint8_t>& toPeer)
{
    AppendComPort(static_cast<uint8_t>(command + COM_PORT_SERVER_OFFSET), &value, 1, toPeer);
}

std::string Ignored(uint8_t command, const std::string& why)
{
    return "peer sent " + CommandName(command) + " " + why + "; ignored";
}

// A command whose one-byte value is missing or not one it defines.
std::string IgnoredValue(uint8_t command, const uint8_t* value, size_t size)
{
    return Ignored(command, size == 0 ? "without a value" : "with unknown value " + std::to_string(value[0]));
}

}  // namespace

void ComPortControl::Handle(const LineSettings& line, const uint8_t* body, size_t size,
                            PeerInput& out)
{
    if (size == 0) {
        return;  // the option with no command at all asks nothing
    }
    const uint8_t command = body[0];
    const uint8_t* value = body + 1;
    const size_t valueSize = size - 1;
    switch (command) {
    case COM_PORT_SIGNATURE:
        Signature(value, valueSize, out);
        break;
    case COM_PORT_SET_BAUDRATE:
    case COM_PORT_SET_DATASIZE:
    case COM_PORT_SET_PARITY:
    case COM_PORT_SET_STOPSIZE:
        Setting(line, command, value, valueSize, out);
        break;
    case COM_PORT_SET_CONTROL:
        Control(line, value, valueSize, out);
        break;
    case COM_PORT_NOTIFY_LINESTATE:
        // Only a server notifies; a client that sends it polls, as pyserial's
        // own server takes it.
        Answer(command, LINE_STATE & m_lineStateMask, out.toPeer);
        break;
    case COM_PORT_NOTIFY_MODEMSTATE:
        NotifyModemState(line, out.toPeer);
        break;
    case COM_PORT_FLOWCONTROL_SUSPEND:
    case COM_PORT_FLOWCONTROL_RESUME:
        // Unanswered, as RFC 2217 has it. TCP's own flow control already
        // holds the bridge back while the peer does not read.
        break;
    case COM_PORT_SET_LINESTATE_MASK:
        SetMask(command, m_lineStateMask, value, valueSize, out);
        break;
    case COM_PORT_SET_MODEMSTATE_MASK:
        SetMask(command, m_modemStateMask, value, valueSize, out);
        break;
    case COM_PORT_PURGE_DATA:
        Purge(value, valueSize, out);
        break;
    default:
        out.notes.push_back(Ignored(command, command >= COM_PORT_SERVER_OFFSET
                                                 ? "(a server's answer, not a request)"
                                                 : "(not a COM port command)"));
        break;
    }
}

void ComPortControl::NotifyModemState(const LineSettings& line, std::vector<uint8_t>& toPeer) const
{
    Answer(COM_PORT_NOTIFY_MODEMSTATE, ModemStateOf(line) & m_modemStateMask, toPeer);
}

void ComPortControl::NotifyModemChange(const LineSettings& before, const LineSettings& after,
                                       std::vector<uint8_t>& toPeer) const
{
    const uint8_t state = ModemStateOf(after);
    const uint8_t changed = ModemStateOf(before) ^ state;
    const uint8_t deltas = static_cast<uint8_t>(((changed & MODEM_CTS) != 0 ? MODEM_DELTA_CTS : 0) |
                                                ((changed & MODEM_DSR) != 0 ? MODEM_DELTA_DSR : 0));
    // A change the mask hides entirely is no news to this peer.
    if (((changed | deltas) & m_modemStateMask) != 0) {
        Answer(COM_PORT_NOTIFY_MODEMSTATE, (state | deltas) & m_modemStateMask, toPeer);
    }
}

void ComPortControl::Control(const LineSettings& line, const uint8_t* value, size_t size,
                             PeerInput& out) const
{
    if (size == 0 || value[0] >= CONTROL_ROW_COUNT) {
        out.notes.push_back(IgnoredValue(COM_PORT_SET_CONTROL, value, size));
        return;
    }
    const ControlRow& row = CONTROL_ROWS[value[0]];
    const uint8_t state = ControlState(line, row.group);
    if (row.state != nullptr && value[0] != state) {
        out.notes.push_back(CannotChangeNote(row.state, KeptState(line, row.group, state)));
    }
    Answer(COM_PORT_SET_CONTROL, state, out.toPeer);
}

void ComPortControl::Purge(const uint8_t* value, size_t size, PeerInput& out) const
{
    if (size == 0 || value[0] < PURGE_RECEIVE || value[0] > PURGE_BOTH) {
        out.notes.push_back(IgnoredValue(COM_PORT_PURGE_DATA, value, size));
        return;
    }
    // The transmit side has nothing to purge: what the bridge took from the
    // peer went to the broker at once, and a peer whose bytes the port did
    // not take is read again only once they have gone.
    if (value[0] != PURGE_TRANSMIT) {
        out.purgeReceive = true;
    }
    Answer(COM_PORT_PURGE_DATA, value[0], out.toPeer);
}

void ComPortControl::Signature(const uint8_t* value, size_t size, PeerInput& out) const
{
    if (size == 0) {
        AppendComPort(COM_PORT_SIGNATURE + COM_PORT_SERVER_OFFSET,
                      reinterpret_cast<const uint8_t*>(SIGNATURE), sizeof SIGNATURE - 1,
                      out.toPeer);
        return;
    }
    std::string text;
    for (size_t i = 0; i < size && i < SIGNATURE_NOTE_LIMIT; ++i) {
        text += value[i] >= 0x20 && value[i] < 0x7F ? static_cast<char>(value[i]) : '.';
    }
    out.notes.push_back("peer's signature: " + text + (size > SIGNATURE_NOTE_LIMIT ? "..." : ""));
}

// A value 0 asks for the setting; another value that differs is a change the
// bridge cannot make, and gets a note. A value too short to read is answered
// as a query, with a note.
void ComPortControl::Setting(const LineSettings& line, uint8_t command, const uint8_t* value,
                             size_t size, PeerInput& out) const
{
    const size_t width = command == COM_PORT_SET_BAUDRATE ? 4 : 1;
    const uint32_t actual = line.Value(command);
    if (size < width) {
        out.notes.push_back("peer sent " + CommandName(command) + " with " + std::to_string(size) +
                            " value bytes, not " + std::to_string(width) + "; answered as a query");
    } else {
        uint32_t requested = 0;
        for (size_t i = 0; i < width; ++i) {
            requested = requested << 8 | value[i];
        }
        if (requested != 0 && requested != actual) {
            out.notes.push_back(CannotChangeNote(DescribeSetting(command, requested),
                                                 DescribeSetting(command, actual)));
        }
    }
    uint8_t answer[4];
    for (size_t i = 0; i < width; ++i) {
        answer[i] = static_cast<uint8_t>(actual >> (8 * (width - 1 - i)));
    }
    AppendComPort(static_cast<uint8_t>(command + COM_PORT_SERVER_OFFSET), answer, width,
                  out.toPeer);
}

void ComPortControl::SetMask(uint8_t command, uint8_t& mask, const uint8_t* value, size_t size,
                             PeerInput& out)
{
    if (size == 0) {
        out.notes.push_back(Ignored(command, "without a value"));
        return;
    }
    mask = value[0];
    Answer(command, mask, out.toPeer);
}
