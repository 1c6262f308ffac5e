// What COM port control tells of the line beyond its four settings: SET-CONTROL
// (flow control each way, BREAK, DTR, RTS) and the modem lines as the line
// goes down and comes back.
#include "telnet_bytes.h"
#include "telnet_session.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

LineSettings Flow(uint8_t outbound, uint8_t inbound)
{
    LineSettings line;
    line.outboundFlow = outbound;
    line.inboundFlow = inbound;
    return line;
}

LineSettings Held(bool dtrOn, bool rtsOn)
{
    LineSettings line;
    line.dtrOn = dtrOn;
    line.rtsOn = rtsOn;
    return line;
}

// The line of a broker that publishes none: no flow control, DTR and RTS on.
const LineSettings PLAIN;
const LineSettings XON_XOFF = Flow(CONTROL_FLOW_XON_XOFF, CONTROL_INBOUND_FLOW_XON_XOFF);
const LineSettings CTS_RTS = Flow(CONTROL_FLOW_HARDWARE, CONTROL_INBOUND_FLOW_HARDWARE);
const LineSettings DSR_DTR = Flow(CONTROL_FLOW_DSR, CONTROL_INBOUND_FLOW_DTR);
const LineSettings HELD_OFF = Held(false, false);

// SET-CONTROL: answered with the state the line keeps in the value's group;
// only a value that names another state is noted.
struct ControlCase {
    const char* line;  // names it for the failure message
    LineSettings settings;
    uint8_t value;
    uint8_t answer;
    const char* note;  // null: nothing asked that the line does not have
};

void PrintTo(const ControlCase& c, std::ostream* os)
{
    *os << c.line << " line, value " << int(c.value);
}

class ControlTest : public ::testing::TestWithParam<ControlCase> {};

TEST_P(ControlTest, AnsweredWithTheStateTheLineKeeps)
{
    const ControlCase& c = GetParam();
    TelnetSession session = StartedSession(c.settings);
    const PeerInput out = Feed(session, ComPort(COM_PORT_SET_CONTROL, {c.value}));
    EXPECT_EQ(ComPortAnswer(COM_PORT_SET_CONTROL, {c.answer}), out.toPeer);
    if (c.note == nullptr) {
        EXPECT_TRUE(out.notes.empty()) << out.notes[0];
    } else {
        ASSERT_EQ(1u, out.notes.size());
        EXPECT_NE(std::string::npos, out.notes[0].find(c.note)) << out.notes[0];
        EXPECT_NE(std::string::npos, out.notes[0].find("broker owns the port"));
    }
}

// Every value RFC 2217 defines, on the line every broker without status has.
INSTANTIATE_TEST_SUITE_P(
    Plain, ControlTest,
    ::testing::Values(
        ControlCase{"plain", PLAIN, CONTROL_REQUEST_FLOW, CONTROL_FLOW_NONE, nullptr},
        ControlCase{"plain", PLAIN, CONTROL_FLOW_NONE, CONTROL_FLOW_NONE, nullptr},
        ControlCase{"plain", PLAIN, CONTROL_FLOW_XON_XOFF, CONTROL_FLOW_NONE,
                    "peer asked for XON/XOFF flow control; the port keeps no flow control"},
        ControlCase{"plain", PLAIN, CONTROL_FLOW_HARDWARE, CONTROL_FLOW_NONE, "hardware"},
        ControlCase{"plain", PLAIN, CONTROL_REQUEST_BREAK, CONTROL_BREAK_OFF, nullptr},
        ControlCase{"plain", PLAIN, CONTROL_BREAK_ON, CONTROL_BREAK_OFF,
                    "BREAK on; the port keeps BREAK off"},
        ControlCase{"plain", PLAIN, CONTROL_BREAK_OFF, CONTROL_BREAK_OFF, nullptr},
        ControlCase{"plain", PLAIN, CONTROL_REQUEST_DTR, CONTROL_DTR_ON, nullptr},
        ControlCase{"plain", PLAIN, CONTROL_DTR_ON, CONTROL_DTR_ON, nullptr},
        ControlCase{"plain", PLAIN, CONTROL_DTR_OFF, CONTROL_DTR_ON, "DTR off; the port keeps DTR on:"},
        ControlCase{"plain", PLAIN, CONTROL_REQUEST_RTS, CONTROL_RTS_ON, nullptr},
        ControlCase{"plain", PLAIN, CONTROL_RTS_ON, CONTROL_RTS_ON, nullptr},
        ControlCase{"plain", PLAIN, CONTROL_RTS_OFF, CONTROL_RTS_ON, "RTS off; the port keeps RTS on:"},
        ControlCase{"plain", PLAIN, CONTROL_REQUEST_INBOUND_FLOW, CONTROL_INBOUND_FLOW_NONE, nullptr},
        ControlCase{"plain", PLAIN, CONTROL_INBOUND_FLOW_NONE, CONTROL_INBOUND_FLOW_NONE, nullptr},
        ControlCase{"plain", PLAIN, CONTROL_INBOUND_FLOW_XON_XOFF, CONTROL_INBOUND_FLOW_NONE,
                    "inbound XON/XOFF flow control; the port keeps no inbound flow control"},
        ControlCase{"plain", PLAIN, CONTROL_INBOUND_FLOW_HARDWARE, CONTROL_INBOUND_FLOW_NONE,
                    "inbound hardware"},
        ControlCase{"plain", PLAIN, CONTROL_FLOW_DCD, CONTROL_FLOW_NONE, "DCD"},
        ControlCase{"plain", PLAIN, CONTROL_INBOUND_FLOW_DTR, CONTROL_INBOUND_FLOW_NONE, "inbound DTR"},
        ControlCase{"plain", PLAIN, CONTROL_FLOW_DSR, CONTROL_FLOW_NONE, "DSR"}));

// Lines a broker publishes: each group answers with that line's state, a
// request for it and for its own state alike, and a control line the flow
// control drives is said to be its.
INSTANTIATE_TEST_SUITE_P(
    Published, ControlTest,
    ::testing::Values(
        ControlCase{"XON/XOFF", XON_XOFF, CONTROL_REQUEST_FLOW, CONTROL_FLOW_XON_XOFF, nullptr},
        ControlCase{"XON/XOFF", XON_XOFF, CONTROL_FLOW_XON_XOFF, CONTROL_FLOW_XON_XOFF, nullptr},
        ControlCase{"XON/XOFF", XON_XOFF, CONTROL_FLOW_NONE, CONTROL_FLOW_XON_XOFF,
                    "no flow control; the port keeps XON/XOFF flow control"},
        ControlCase{"XON/XOFF", XON_XOFF, CONTROL_REQUEST_INBOUND_FLOW,
                    CONTROL_INBOUND_FLOW_XON_XOFF, nullptr},
        ControlCase{"XON/XOFF", XON_XOFF, CONTROL_INBOUND_FLOW_NONE, CONTROL_INBOUND_FLOW_XON_XOFF,
                    "no inbound flow control; the port keeps inbound XON/XOFF flow control"},
        ControlCase{"RTS/CTS", CTS_RTS, CONTROL_FLOW_HARDWARE, CONTROL_FLOW_HARDWARE, nullptr},
        ControlCase{"RTS/CTS", CTS_RTS, CONTROL_FLOW_NONE, CONTROL_FLOW_HARDWARE,
                    "no flow control; the port keeps hardware flow control"},
        ControlCase{"RTS/CTS", CTS_RTS, CONTROL_INBOUND_FLOW_HARDWARE,
                    CONTROL_INBOUND_FLOW_HARDWARE, nullptr},
        ControlCase{"RTS/CTS", CTS_RTS, CONTROL_REQUEST_RTS, CONTROL_RTS_ON, nullptr},
        ControlCase{"RTS/CTS", CTS_RTS, CONTROL_RTS_OFF, CONTROL_RTS_ON,
                    "RTS off; the port keeps RTS on (the flow control drives it)"},
        ControlCase{"RTS/CTS", CTS_RTS, CONTROL_DTR_OFF, CONTROL_DTR_ON,
                    "DTR off; the port keeps DTR on:"},
        ControlCase{"DSR/DTR", DSR_DTR, CONTROL_REQUEST_FLOW, CONTROL_FLOW_DSR, nullptr},
        ControlCase{"DSR/DTR", DSR_DTR, CONTROL_FLOW_DSR, CONTROL_FLOW_DSR, nullptr},
        ControlCase{"DSR/DTR", DSR_DTR, CONTROL_FLOW_HARDWARE, CONTROL_FLOW_DSR,
                    "hardware flow control; the port keeps DSR flow control"},
        ControlCase{"DSR/DTR", DSR_DTR, CONTROL_REQUEST_INBOUND_FLOW, CONTROL_INBOUND_FLOW_DTR,
                    nullptr},
        ControlCase{"DSR/DTR", DSR_DTR, CONTROL_INBOUND_FLOW_HARDWARE, CONTROL_INBOUND_FLOW_DTR,
                    "inbound hardware flow control; the port keeps inbound DTR flow control"},
        ControlCase{"DSR/DTR", DSR_DTR, CONTROL_DTR_OFF, CONTROL_DTR_ON,
                    "DTR off; the port keeps DTR on (the flow control drives it)"},
        ControlCase{"DSR/DTR", DSR_DTR, CONTROL_BREAK_ON, CONTROL_BREAK_OFF, "BREAK on"},
        ControlCase{"held off", HELD_OFF, CONTROL_REQUEST_DTR, CONTROL_DTR_OFF, nullptr},
        ControlCase{"held off", HELD_OFF, CONTROL_DTR_OFF, CONTROL_DTR_OFF, nullptr},
        ControlCase{"held off", HELD_OFF, CONTROL_DTR_ON, CONTROL_DTR_OFF,
                    "DTR on; the port keeps DTR off:"},
        ControlCase{"held off", HELD_OFF, CONTROL_REQUEST_RTS, CONTROL_RTS_OFF, nullptr},
        ControlCase{"held off", HELD_OFF, CONTROL_RTS_OFF, CONTROL_RTS_OFF, nullptr},
        ControlCase{"held off", HELD_OFF, CONTROL_RTS_ON, CONTROL_RTS_OFF,
                    "RTS on; the port keeps RTS off:"}));

TEST(ControlTest, UnknownOrMissingValueIgnoredWithANote)
{
    TelnetSession session = StartedSession();
    const PeerInput out =
        Feed(session, Cat({ComPort(COM_PORT_SET_CONTROL, {20}), ComPort(COM_PORT_SET_CONTROL)}));
    EXPECT_TRUE(out.toPeer.empty());
    ASSERT_EQ(2u, out.notes.size());
    EXPECT_NE(std::string::npos, out.notes[0].find("unknown value 20"));
    EXPECT_NE(std::string::npos, out.notes[1].find("without a value"));
}

// The line goes down and comes back while a peer is connected: what the peer
// has said before decides what it is told (nothing unless it agreed to COM
// port control, and only what its modem-state mask lets through).
struct ModemChangeCase {
    const char* name;
    Bytes before;  // what the peer sent first, its answers dropped
    Bytes down;    // owed once the line is down
    Bytes back;    // owed once it is back
};

void PrintTo(const ModemChangeCase& c, std::ostream* os)
{
    *os << c.name;
}

Bytes ModemState(uint8_t state)
{
    return ComPortAnswer(COM_PORT_NOTIFY_MODEMSTATE, {state});
}

Bytes Mask(uint8_t mask)
{
    return Cat({Will(OPTION_COM_PORT), ComPort(COM_PORT_SET_MODEMSTATE_MASK, {mask})});
}

class ModemChangeTest : public ::testing::TestWithParam<ModemChangeCase> {};

TEST_P(ModemChangeTest, ToldAsADeviceThatWentAwayAndCameBack)
{
    const ModemChangeCase& c = GetParam();
    TelnetSession session = StartedSession();
    Feed(session, c.before);
    LineSettings line;
    line.up = false;
    Bytes down;
    session.SetLine(line, down);
    EXPECT_EQ(c.down, down);
    line.up = true;
    Bytes back;
    session.SetLine(line, back);
    EXPECT_EQ(c.back, back);
    // Told once: the same line again is no change.
    Bytes again;
    session.SetLine(line, again);
    EXPECT_TRUE(again.empty());
}

const uint8_t DELTAS = MODEM_DELTA_CTS | MODEM_DELTA_DSR;

INSTANTIATE_TEST_SUITE_P(
    Peers, ModemChangeTest,
    ::testing::Values(
        ModemChangeCase{"AgreedByWill", Will(OPTION_COM_PORT), ModemState(DELTAS),
                        ModemState(MODEM_CTS | MODEM_DSR | DELTAS)},
        ModemChangeCase{"AgreedByDo", Do(OPTION_COM_PORT), ModemState(DELTAS),
                        ModemState(MODEM_CTS | MODEM_DSR | DELTAS)},
        ModemChangeCase{"NeverAgreed", {}, {}, {}},
        ModemChangeCase{"Refused", Cat({Wont(OPTION_COM_PORT), Dont(OPTION_COM_PORT)}), {}, {}},
        ModemChangeCase{"MaskedToCts", Mask(MODEM_CTS), ModemState(0), ModemState(MODEM_CTS)},
        ModemChangeCase{"MaskedToDeltas", Mask(DELTAS), ModemState(DELTAS), ModemState(DELTAS)},
        ModemChangeCase{"MaskedToCarrierAndRing", Mask(0xC0), {}, {}},
        ModemChangeCase{"MaskedToNothing", Mask(0), {}, {}}),
    [](const ::testing::TestParamInfo<ModemChangeCase>& param) { return std::string(param.param.name); });

TEST(ModemChangeTest, APeerThatAgreesWhileTheLineIsDownHearsItDownThenBack)
{
    TelnetSession session = StartedSession();
    LineSettings line;
    line.up = false;
    Bytes none;
    session.SetLine(line, none);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(ModemState(0), Feed(session, Will(OPTION_COM_PORT)).toPeer);
    line.up = true;
    Bytes back;
    session.SetLine(line, back);
    EXPECT_EQ(ModemState(MODEM_CTS | MODEM_DSR | DELTAS), back);
    EXPECT_EQ(ModemState(MODEM_CTS | MODEM_DSR), Feed(session, ComPort(COM_PORT_NOTIFY_MODEMSTATE)).toPeer);
}

}  // namespace
