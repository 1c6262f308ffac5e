// What RFC 2217 peers are told of a broker's line, from the line as the client
// library reads it out of the status block (settings in the port's own codes)
// to the answers a session gives: every framing code, every flow control and
// held control line lands on RFC 2217's value.
#include "reported_line.h"
#include "telnet/telnet_bytes.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// The questions a client asks of a line, and the answers it is owed.
Bytes Questions()
{
    return Cat({ComPort(COM_PORT_SET_BAUDRATE, Baud(0)), ComPort(COM_PORT_SET_DATASIZE, {0}),
                ComPort(COM_PORT_SET_PARITY, {0}), ComPort(COM_PORT_SET_STOPSIZE, {0}),
                ComPort(COM_PORT_SET_CONTROL, {CONTROL_REQUEST_FLOW}),
                ComPort(COM_PORT_SET_CONTROL, {CONTROL_REQUEST_INBOUND_FLOW}),
                ComPort(COM_PORT_SET_CONTROL, {CONTROL_REQUEST_DTR}),
                ComPort(COM_PORT_SET_CONTROL, {CONTROL_REQUEST_RTS}),
                ComPort(COM_PORT_NOTIFY_MODEMSTATE)});
}

struct Answers {
    uint32_t baud;
    uint8_t dataBits, parity, stopBits;
    uint8_t outboundFlow, inboundFlow, dtr, rts;
    uint8_t modemState;

    Bytes Wire() const
    {
        return Cat({ComPortAnswer(COM_PORT_SET_BAUDRATE, Baud(baud)),
                    ComPortAnswer(COM_PORT_SET_DATASIZE, {dataBits}),
                    ComPortAnswer(COM_PORT_SET_PARITY, {parity}),
                    ComPortAnswer(COM_PORT_SET_STOPSIZE, {stopBits}),
                    ComPortAnswer(COM_PORT_SET_CONTROL, {outboundFlow}),
                    ComPortAnswer(COM_PORT_SET_CONTROL, {inboundFlow}),
                    ComPortAnswer(COM_PORT_SET_CONTROL, {dtr}),
                    ComPortAnswer(COM_PORT_SET_CONTROL, {rts}),
                    ComPortAnswer(COM_PORT_NOTIFY_MODEMSTATE, {modemState})});
    }
};

Bytes AnswersTo(const LineSettings& line)
{
    TelnetSession session = StartedSession(line);
    const PeerInput out = Feed(session, Questions());
    EXPECT_TRUE(out.notes.empty());
    return out.toPeer;
}

// A broker's line: its rate read back, the settings its command line gave
// (as --line=7E1, --flow=..., --dtr=... read them), up or down.
struct LineCase {
    const char* name;
    int32_t baudRate;
    std::vector<std::string> options;
    bool up;
    Answers answers;
};

void PrintTo(const LineCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReportedLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(ReportedLineTest, AnsweredInRfc2217Values)
{
    const LineCase& c = GetParam();
    BrokerLine line;
    line.baudRate = c.baudRate;
    for (const std::string& option : c.options) {
        std::string error;
        ASSERT_EQ(LineOptionResult::Taken, TakeLineOption(option, line.settings, error)) << error;
    }
    line.up = c.up;
    EXPECT_EQ(c.answers.Wire(), AnswersTo(ReportedLine(line)));
}

const uint8_t NONE = CONTROL_FLOW_NONE;
const uint8_t NONE_IN = CONTROL_INBOUND_FLOW_NONE;
const uint8_t DTR_ON = CONTROL_DTR_ON;
const uint8_t RTS_ON = CONTROL_RTS_ON;
const uint8_t MODEM_UP = MODEM_CTS | MODEM_DSR;

INSTANTIATE_TEST_SUITE_P(
    Lines, ReportedLineTest,
    ::testing::Values(
        LineCase{"Defaults", 9600, {}, true, {9600, 8, 1, 1, NONE, NONE_IN, DTR_ON, RTS_ON, MODEM_UP}},
        // The rate as the port read it back (wine reads 12345 back as 38400).
        LineCase{"RateReadBack", 38400, {}, true, {38400, 8, 1, 1, NONE, NONE_IN, DTR_ON, RTS_ON, MODEM_UP}},
        LineCase{"SevenOddOne", 9600, {"--line=7O1"}, true,
                 {9600, 7, 2, 1, NONE, NONE_IN, DTR_ON, RTS_ON, MODEM_UP}},
        LineCase{"SevenEvenTwo", 9600, {"--line=7E2"}, true,
                 {9600, 7, 3, 2, NONE, NONE_IN, DTR_ON, RTS_ON, MODEM_UP}},
        LineCase{"FiveMarkOneAndAHalf", 9600, {"--line=5M1.5"}, true,
                 {9600, 5, 4, 3, NONE, NONE_IN, DTR_ON, RTS_ON, MODEM_UP}},
        LineCase{"SixSpaceOne", 9600, {"--line=6S1"}, true,
                 {9600, 6, 5, 1, NONE, NONE_IN, DTR_ON, RTS_ON, MODEM_UP}},
        LineCase{"RtsCts", 9600, {"--flow=rtscts"}, true,
                 {9600, 8, 1, 1, CONTROL_FLOW_HARDWARE, CONTROL_INBOUND_FLOW_HARDWARE, DTR_ON, RTS_ON,
                  MODEM_UP}},
        LineCase{"CtsDtr", 9600, {"--flow=ctsdtr"}, true,
                 {9600, 8, 1, 1, CONTROL_FLOW_HARDWARE, CONTROL_INBOUND_FLOW_DTR, DTR_ON, RTS_ON,
                  MODEM_UP}},
        LineCase{"DsrRts", 9600, {"--flow=dsrrts"}, true,
                 {9600, 8, 1, 1, CONTROL_FLOW_DSR, CONTROL_INBOUND_FLOW_HARDWARE, DTR_ON, RTS_ON,
                  MODEM_UP}},
        LineCase{"DsrDtr", 9600, {"--flow=dsrdtr"}, true,
                 {9600, 8, 1, 1, CONTROL_FLOW_DSR, CONTROL_INBOUND_FLOW_DTR, DTR_ON, RTS_ON, MODEM_UP}},
        LineCase{"XonXoff", 9600, {"--flow=xonxoff"}, true,
                 {9600, 8, 1, 1, CONTROL_FLOW_XON_XOFF, CONTROL_INBOUND_FLOW_XON_XOFF, DTR_ON, RTS_ON,
                  MODEM_UP}},
        LineCase{"DtrOffRtsOn", 9600, {"--dtr=off", "--rts=on"}, true,
                 {9600, 8, 1, 1, NONE, NONE_IN, CONTROL_DTR_OFF, RTS_ON, MODEM_UP}},
        LineCase{"DtrOnRtsOff", 9600, {"--dtr=on", "--rts=off"}, true,
                 {9600, 8, 1, 1, NONE, NONE_IN, DTR_ON, CONTROL_RTS_OFF, MODEM_UP}},
        LineCase{"RtsCtsWithDtrHeldOff", 9600, {"--flow=rtscts", "--dtr=off"}, true,
                 {9600, 8, 1, 1, CONTROL_FLOW_HARDWARE, CONTROL_INBOUND_FLOW_HARDWARE,
                  CONTROL_DTR_OFF, RTS_ON, MODEM_UP}},
        LineCase{"Down", 9600, {"--line=7E1"}, false,
                 {9600, 7, 3, 1, NONE, NONE_IN, DTR_ON, RTS_ON, 0}}),
    [](const ::testing::TestParamInfo<LineCase>& param) { return std::string(param.param.name); });

TEST(ReportedLine, ABrokerThatPublishesNoLineIsAnsweredAsEverBefore)
{
    BrokerInfo broker;
    broker.baudRate = 57600;
    EXPECT_EQ((Answers{57600, 8, 1, 1, NONE, NONE_IN, DTR_ON, RTS_ON, MODEM_UP}.Wire()),
              AnswersTo(ReportedLine(broker)));
}

}  // namespace
