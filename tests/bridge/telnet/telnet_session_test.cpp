#include "telnet_session.h"
#include "telnet_bytes.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// One exchange: what the peer sends, and all that the session must make of
// it. A case runs on a session that has opened its negotiation, unless it
// says fresh, and must come out the same in every split of the input.
struct SessionCase {
    const char* name;
    Bytes input;
    Bytes toDevice;
    Bytes toPeer;
    std::vector<std::string> notes;  // a fragment of each note, in order
    bool purgeReceive;
    bool fresh;
    LineSettings line;  // the line the session tells of
};

void PrintTo(const SessionCase& c, std::ostream* os)
{
    *os << c.name;
}

SessionCase Case(const char* name, const Bytes& input, const Bytes& toDevice, const Bytes& toPeer,
                 std::vector<std::string> notes = {}, bool purgeReceive = false)
{
    return SessionCase{name, input, toDevice, toPeer, notes, purgeReceive, false, LineSettings()};
}

SessionCase OnLine(SessionCase c, const LineSettings& line)
{
    c.line = line;
    return c;
}

SessionCase Fresh(const char* name, const Bytes& input, const Bytes& toPeer)
{
    return SessionCase{name, input, Bytes(), toPeer, {}, false, true, LineSettings()};
}

TelnetSession SessionFor(const SessionCase& c)
{
    return c.fresh ? TelnetSession(c.line) : StartedSession(c.line);
}

void ExpectOutcome(const SessionCase& c, const PeerInput& out, const std::string& split)
{
    SCOPED_TRACE(split);
    EXPECT_EQ(c.toDevice, out.toDevice);
    EXPECT_EQ(c.toPeer, out.toPeer);
    EXPECT_EQ(c.purgeReceive, out.purgeReceive);
    ASSERT_EQ(c.notes.size(), out.notes.size());
    for (size_t i = 0; i < c.notes.size(); ++i) {
        EXPECT_NE(std::string::npos, out.notes[i].find(c.notes[i])) << out.notes[i];
        EXPECT_EQ(std::string::npos, out.notes[i].find('\n'));
    }
}

template <class TableCase>
std::string CaseName(const ::testing::TestParamInfo<TableCase>& param)
{
    return param.param.name;
}

// The case on a session of its own: whole, byte by byte, and cut in two at
// every place.
void ExpectInEverySplit(const SessionCase& c)
{
    SCOPED_TRACE(c.name);
    {
        TelnetSession session = SessionFor(c);
        ExpectOutcome(c, Feed(session, c.input), "whole");
    }
    {
        TelnetSession session = SessionFor(c);
        PeerInput out;
        for (uint8_t byte : c.input) {
            session.FromPeer(&byte, 1, out);
        }
        ExpectOutcome(c, out, "byte by byte");
    }
    for (size_t cut = 1; cut < c.input.size(); ++cut) {
        TelnetSession session = SessionFor(c);
        PeerInput out;
        session.FromPeer(c.input.data(), cut, out);
        session.FromPeer(c.input.data() + cut, c.input.size() - cut, out);
        ExpectOutcome(c, out, "cut after " + std::to_string(cut));
    }
}

class SessionTest : public ::testing::TestWithParam<SessionCase> {};

TEST_P(SessionTest, WholeAndInEverySplit)
{
    ExpectInEverySplit(GetParam());
}

const uint8_t TERMINAL_TYPE = 24;
const uint8_t WINDOW_SIZE = 31;
const uint8_t CHANGE = TELNET_IAC;  // a value whose 0xFF is doubled on the wire
const Bytes MODEM_NOTIFICATION = ComPortAnswer(COM_PORT_NOTIFY_MODEMSTATE, {REPORTED_MODEM_STATE});

LineSettings Down()
{
    LineSettings line;
    line.up = false;
    return line;
}
const LineSettings LINE_DOWN = Down();

INSTANTIATE_TEST_SUITE_P(
    Telnet, SessionTest,
    ::testing::Values(
        Case("PlainData", Text("hello\r\n"), Text("hello\r\n"), {}),
        Case("DoubledIacIsOneDataByte", {'a', 0xFF, 0xFF, 'b', 0xFF, 0xFF, 0xFF, 0xFF},
             {'a', 0xFF, 'b', 0xFF, 0xFF}, {}),
        Case("DataAroundNegotiation", Cat({Text("ab"), Do(TERMINAL_TYPE), Text("cd")}),
             Text("abcd"), Wont(TERMINAL_TYPE)),
        Case("UnknownDoRefused", Do(TERMINAL_TYPE), {}, Wont(TERMINAL_TYPE)),
        Case("UnknownWillRefused", Will(WINDOW_SIZE), {}, Dont(WINDOW_SIZE)),
        Case("UnknownRequestRefusedEachTime", Cat({Will(WINDOW_SIZE), Will(WINDOW_SIZE)}), {},
             Cat({Dont(WINDOW_SIZE), Dont(WINDOW_SIZE)})),
        Case("RefusalOfUnknownUnanswered", Cat({Dont(TERMINAL_TYPE), Wont(WINDOW_SIZE)}), {}, {}),
        Case("Option255Refused", Do(255), {}, Wont(255)),
        Case("PeerEchoRefused", Will(OPTION_ECHO), {}, Dont(OPTION_ECHO)),
        Case("AcknowledgementsOfTheOpeningUnanswered",
             Cat({Do(OPTION_BINARY), Will(OPTION_BINARY), Do(OPTION_SUPPRESS_GO_AHEAD),
                  Will(OPTION_SUPPRESS_GO_AHEAD), Do(OPTION_ECHO)}),
             {}, {}),
        Case("RepeatedAcknowledgementUnanswered",
             Cat({Do(OPTION_BINARY), Do(OPTION_BINARY), Will(OPTION_BINARY), Will(OPTION_BINARY)}),
             {}, {}),
        Case("RefusedOfferUnansweredThenGranted",
             Cat({Dont(OPTION_BINARY), Wont(OPTION_BINARY), Do(OPTION_BINARY),
                  Will(OPTION_BINARY)}),
             {}, Cat({Will(OPTION_BINARY), Do(OPTION_BINARY)})),
        Case("OptionOnSwitchedOffWithOneAnswer",
             Cat({Do(OPTION_BINARY), Dont(OPTION_BINARY), Dont(OPTION_BINARY)}), {},
             Wont(OPTION_BINARY)),
        Case("ComPortAgreedAnnouncesModemState", Will(OPTION_COM_PORT), {}, MODEM_NOTIFICATION),
        Case("ComPortBothWaysAnnouncesOnce", Cat({Will(OPTION_COM_PORT), Do(OPTION_COM_PORT)}), {},
             Cat({MODEM_NOTIFICATION, Will(OPTION_COM_PORT)})),
        Case("ComPortRefusedAnnouncesNothing", Wont(OPTION_COM_PORT), {}, {}),
        Case("IgnoredCommandsKeepTheData",
             Cat({Text("a"), Command(TELNET_NOP), Text("b"), Command(249), Text("c"), Command(246),
                  Command(242), Command(TELNET_SE), Command('x'), Text("d")}),
             Text("abcd"), {}),
        Case("TelnetBreakNoted", Cat({Text("a"), Command(TELNET_BREAK), Text("b")}), Text("ab"), {},
             {"BREAK"}),
        Case("OtherSubnegotiationIgnored",
             Cat({Text("a"), Sub(TERMINAL_TYPE, Cat({{0}, Text("xterm"), {0xFF, 0xFF}})),
                  Text("b")}),
             Text("ab"), {}),
        Case("EmptySubnegotiationIgnored", Cat({Text("a"), Sub(OPTION_COM_PORT, {}), Text("b")}),
             Text("ab"), {}),
        Case("EndlessSubnegotiationCutByCommand",
             Cat({Text("a"),
                  {TELNET_IAC, TELNET_SB, OPTION_COM_PORT, 1, 0},
                  Will(WINDOW_SIZE),
                  Text("b")}),
             Text("ab"), Dont(WINDOW_SIZE), {"cut short"}),
        Case("SubnegotiationRestartedBySb",
             Cat({{TELNET_IAC, TELNET_SB, OPTION_COM_PORT, 1},
                  ComPort(COM_PORT_SET_DATASIZE, {0})}),
             {}, ComPortAnswer(COM_PORT_SET_DATASIZE, {8}), {"cut short"}),
        Case("ComPortBeforeAgreementAnswered", Cat({Text("x"), ComPort(COM_PORT_SET_PARITY, {0})}),
             Text("x"), ComPortAnswer(COM_PORT_SET_PARITY, {1}))),
    CaseName<SessionCase>);

INSTANTIATE_TEST_SUITE_P(
    Fresh, SessionTest,
    ::testing::Values(
        Fresh("BinaryGranted", Cat({Do(OPTION_BINARY), Will(OPTION_BINARY)}),
              Cat({Will(OPTION_BINARY), Do(OPTION_BINARY)})),
        Fresh("SuppressGoAheadGranted",
              Cat({Do(OPTION_SUPPRESS_GO_AHEAD), Will(OPTION_SUPPRESS_GO_AHEAD)}),
              Cat({Will(OPTION_SUPPRESS_GO_AHEAD), Do(OPTION_SUPPRESS_GO_AHEAD)})),
        Fresh("EchoGrantedOnlyForTheBridge", Cat({Do(OPTION_ECHO), Will(OPTION_ECHO)}),
              Cat({Will(OPTION_ECHO), Dont(OPTION_ECHO)})),
        Fresh("ComPortGrantedBothWays", Cat({Do(OPTION_COM_PORT), Will(OPTION_COM_PORT)}),
              Cat({Will(OPTION_COM_PORT), MODEM_NOTIFICATION, Do(OPTION_COM_PORT)})),
        Fresh("GrantedOnceOnly", Cat({Do(OPTION_BINARY), Do(OPTION_BINARY)}), Will(OPTION_BINARY)),
        Fresh("OffWhenOffUnanswered", Cat({Dont(OPTION_BINARY), Wont(OPTION_BINARY)}), {})),
    CaseName<SessionCase>);

// Every COM port command, answered from the port's settings (115200 8N1
// here) and never from the request.
INSTANTIATE_TEST_SUITE_P(
    ComPort, SessionTest,
    ::testing::Values(
        Case("SignatureRequested", ComPort(COM_PORT_SIGNATURE), {},
             ComPortAnswer(COM_PORT_SIGNATURE,
                           Text("port broker network bridge " PORT_BROKER_VERSION))),
        Case("PeerSignatureNoted", ComPort(COM_PORT_SIGNATURE, Cat({Text("client 1"), {0xFF, 7}})),
             {}, {}, {"peer's signature: client 1.."}),
        Case("BaudWithDoubledIac", ComPort(COM_PORT_SET_BAUDRATE, Baud(0xFFFF)), {},
             ComPortAnswer(COM_PORT_SET_BAUDRATE, Baud(115200)), {"65535 baud"}),
        Case("BaudTooShortAnsweredAsQuery", ComPort(COM_PORT_SET_BAUDRATE, {0x25, 0x80}), {},
             ComPortAnswer(COM_PORT_SET_BAUDRATE, Baud(115200)), {"2 value bytes, not 4"}),
        Case("BaudWithTrailingBytes", ComPort(COM_PORT_SET_BAUDRATE, Cat({Baud(115200), Baud(0)})),
             {}, ComPortAnswer(COM_PORT_SET_BAUDRATE, Baud(115200))),
        Case("DataSizeMissing", ComPort(COM_PORT_SET_DATASIZE), {},
             ComPortAnswer(COM_PORT_SET_DATASIZE, {8}), {"0 value bytes, not 1"}),
        Case("ParityUnknown", ComPort(COM_PORT_SET_PARITY, {CHANGE}), {},
             ComPortAnswer(COM_PORT_SET_PARITY, {1}), {"parity code 255"}),
        Case("LineStatePolled", ComPort(COM_PORT_NOTIFY_LINESTATE), {},
             ComPortAnswer(COM_PORT_NOTIFY_LINESTATE, {0})),
        Case("ModemStatePolled", ComPort(COM_PORT_NOTIFY_MODEMSTATE), {}, MODEM_NOTIFICATION),
        // While the broker has lost its line, DSR and CTS are off, as from a
        // device that went away.
        OnLine(Case("LineDownModemStateAnnounced", Will(OPTION_COM_PORT), {},
                    ComPortAnswer(COM_PORT_NOTIFY_MODEMSTATE, {0})),
               LINE_DOWN),
        OnLine(Case("LineDownModemStatePolled", ComPort(COM_PORT_NOTIFY_MODEMSTATE), {},
                    ComPortAnswer(COM_PORT_NOTIFY_MODEMSTATE, {0})),
               LINE_DOWN),
        OnLine(Case("LineDownSettingsAnsweredStill", ComPort(COM_PORT_SET_DATASIZE, {0}), {},
                    ComPortAnswer(COM_PORT_SET_DATASIZE, {8})),
               LINE_DOWN),
        Case("ModemStateUnderMask",
             Cat({ComPort(COM_PORT_SET_MODEMSTATE_MASK, {0x10}),
                  ComPort(COM_PORT_NOTIFY_MODEMSTATE)}),
             {},
             Cat({ComPortAnswer(COM_PORT_SET_MODEMSTATE_MASK, {0x10}),
                  ComPortAnswer(COM_PORT_NOTIFY_MODEMSTATE, {0x10})})),
        Case("LineStateMaskWithIac", ComPort(COM_PORT_SET_LINESTATE_MASK, {CHANGE}), {},
             ComPortAnswer(COM_PORT_SET_LINESTATE_MASK, {CHANGE})),
        Case("MaskWithoutValue", ComPort(COM_PORT_SET_MODEMSTATE_MASK), {}, {},
             {"without a value"}),
        Case("FlowControlSuspendAndResumeUnanswered",
             Cat({ComPort(COM_PORT_FLOWCONTROL_SUSPEND), Text("a"),
                  ComPort(COM_PORT_FLOWCONTROL_RESUME)}),
             Text("a"), {}),
        Case("PurgeReceive", ComPort(COM_PORT_PURGE_DATA, {PURGE_RECEIVE}), {},
             ComPortAnswer(COM_PORT_PURGE_DATA, {PURGE_RECEIVE}), {}, true),
        Case("PurgeTransmit", ComPort(COM_PORT_PURGE_DATA, {PURGE_TRANSMIT}), {},
             ComPortAnswer(COM_PORT_PURGE_DATA, {PURGE_TRANSMIT})),
        Case("PurgeBoth", ComPort(COM_PORT_PURGE_DATA, {PURGE_BOTH}), {},
             ComPortAnswer(COM_PORT_PURGE_DATA, {PURGE_BOTH}), {}, true),
        Case("PurgeUnknown", ComPort(COM_PORT_PURGE_DATA, {4}), {}, {}, {"unknown value 4"}),
        Case("ServerAnswerFromPeerIgnored", ComPortAnswer(COM_PORT_SET_BAUDRATE, Baud(9600)), {},
             {}, {"the server's SET-BAUDRATE"}),
        Case("UnknownCommandIgnored", Cat({ComPort(50, {1}), Text("z")}), Text("z"), {},
             {"command 50"})),
    CaseName<SessionCase>);

// The four line settings, each asked for (value 0), asked for as it is, and
// asked to change: all three answered with what the line has, and only the
// change noted.
struct SettingCase {
    const char* name;
    uint8_t command;
    Bytes actual;  // the value as the line has it, as the wire carries it
    Bytes other;   // a value the line does not have
    const char* note;
    LineSettings line;
};

LineSettings Framing(uint8_t dataBits, uint8_t parity, uint8_t stopBits)
{
    LineSettings line;
    line.dataBits = dataBits;
    line.parity = parity;
    line.stopBits = stopBits;
    return line;
}

void PrintTo(const SettingCase& c, std::ostream* os)
{
    *os << c.name;
}

class SettingTest : public ::testing::TestWithParam<SettingCase> {};

TEST_P(SettingTest, AnsweredWithWhatThePortHas)
{
    const SettingCase& c = GetParam();
    const Bytes answer = ComPortAnswer(c.command, c.actual);
    const Bytes query(c.actual.size(), 0);
    ExpectInEverySplit(OnLine(Case("query", ComPort(c.command, query), {}, answer), c.line));
    ExpectInEverySplit(OnLine(Case("as it is", ComPort(c.command, c.actual), {}, answer), c.line));
    ExpectInEverySplit(
        OnLine(Case("change", ComPort(c.command, c.other), {}, answer, {c.note}), c.line));
}

INSTANTIATE_TEST_SUITE_P(
    ComPort, SettingTest,
    ::testing::Values(
        // The line of a broker that publishes none: 115200 8N1.
        SettingCase{"Baud", COM_PORT_SET_BAUDRATE, Baud(115200), Baud(9600),
                    "peer asked for 9600 baud; the port keeps 115200 baud", LineSettings()},
        SettingCase{"DataSize", COM_PORT_SET_DATASIZE, {8}, {7},
                    "7 data bits; the port keeps 8 data bits", LineSettings()},
        SettingCase{"Parity", COM_PORT_SET_PARITY, {1}, {3},
                    "even parity; the port keeps no parity", LineSettings()},
        SettingCase{"StopSize", COM_PORT_SET_STOPSIZE, {1}, {3},
                    "1.5 stop bits; the port keeps 1 stop bit", LineSettings()},
        // Lines a broker publishes: pyserial's defaults are the change.
        SettingCase{"DataSizeSeven", COM_PORT_SET_DATASIZE, {7}, {8},
                    "8 data bits; the port keeps 7 data bits", Framing(7, 1, 1)},
        SettingCase{"DataSizeFive", COM_PORT_SET_DATASIZE, {5}, {8},
                    "8 data bits; the port keeps 5 data bits", Framing(5, 1, 3)},
        SettingCase{"ParityOdd", COM_PORT_SET_PARITY, {2}, {1},
                    "no parity; the port keeps odd parity", Framing(8, 2, 1)},
        SettingCase{"ParityEven", COM_PORT_SET_PARITY, {3}, {1},
                    "no parity; the port keeps even parity", Framing(7, 3, 1)},
        SettingCase{"ParityMark", COM_PORT_SET_PARITY, {4}, {5},
                    "space parity; the port keeps mark parity", Framing(8, 4, 1)},
        SettingCase{"ParitySpace", COM_PORT_SET_PARITY, {5}, {1},
                    "no parity; the port keeps space parity", Framing(8, 5, 1)},
        SettingCase{"StopTwo", COM_PORT_SET_STOPSIZE, {2}, {1},
                    "1 stop bit; the port keeps 2 stop bits", Framing(8, 1, 2)},
        SettingCase{"StopOneAndAHalf", COM_PORT_SET_STOPSIZE, {3}, {1},
                    "1 stop bit; the port keeps 1.5 stop bits", Framing(5, 1, 3)}),
    CaseName<SettingCase>);

TEST(TelnetSession, OpensAskingForBinarySuppressGoAheadEchoAndComPort)
{
    TelnetSession session((LineSettings()));
    Bytes opening;
    session.Start(opening);
    EXPECT_EQ(Cat({Will(OPTION_BINARY), Will(OPTION_SUPPRESS_GO_AHEAD), Will(OPTION_ECHO),
                   Do(OPTION_BINARY), Do(OPTION_SUPPRESS_GO_AHEAD), Do(OPTION_COM_PORT)}),
              opening);
}

TEST(TelnetSession, AnswersFromTheSettingsItWasGiven)
{
    LineSettings line;
    line.baudRate = 0x01FF00FF;  // 0xFF bytes in the value, doubled on the wire
    line.dataBits = 7;
    line.parity = 3;
    line.stopBits = 2;
    TelnetSession session = StartedSession(line);
    const PeerInput out = Feed(
        session, Cat({ComPort(COM_PORT_SET_BAUDRATE, Baud(0)), ComPort(COM_PORT_SET_DATASIZE, {8}),
                      ComPort(COM_PORT_SET_PARITY, {1}), ComPort(COM_PORT_SET_STOPSIZE, {2})}));
    EXPECT_EQ(
        Cat({ComPortAnswer(COM_PORT_SET_BAUDRATE, Baud(0x01FF00FF)),
             ComPortAnswer(COM_PORT_SET_DATASIZE, {7}), ComPortAnswer(COM_PORT_SET_PARITY, {3}),
             ComPortAnswer(COM_PORT_SET_STOPSIZE, {2})}),
        out.toPeer);
    ASSERT_EQ(2u, out.notes.size());
    EXPECT_NE(std::string::npos, out.notes[0].find("8 data bits; the port keeps 7 data bits"));
    EXPECT_NE(std::string::npos, out.notes[1].find("no parity; the port keeps even parity"));
}

TEST(TelnetSession, EveryByteValueCrossesBothWays)
{
    Bytes all;
    for (int round = 0; round < 3; ++round) {
        for (int value = 0; value < 256; ++value) {
            all.push_back(static_cast<uint8_t>(value));
        }
    }
    Bytes wire;
    TelnetSession::EncodeData(all.data(), all.size(), wire);
    ASSERT_EQ(all.size() + 3, wire.size());
    EXPECT_EQ(Bytes({0xFE, 0xFF, 0xFF, 0x00}), Bytes(wire.begin() + 254, wire.begin() + 258));

    TelnetSession session = StartedSession();
    const PeerInput out = Feed(session, wire);
    EXPECT_EQ(all, out.toDevice);
    EXPECT_TRUE(out.toPeer.empty());
    EXPECT_TRUE(out.notes.empty());

    // Encoding appends, and leaves what was there.
    Bytes more = {1, 2};
    TelnetSession::EncodeData(all.data() + 254, 2, more);
    EXPECT_EQ(Bytes({1, 2, 0xFE, 0xFF, 0xFF}), more);
}

TEST(TelnetSession, EndlessSubnegotiationIsNotedOnceAndLosesNoDataAfterIt)
{
    TelnetSession session = StartedSession();
    PeerInput out;
    const Bytes start = {TELNET_IAC, TELNET_SB, OPTION_COM_PORT, COM_PORT_SIGNATURE};
    session.FromPeer(start.data(), start.size(), out);
    const Bytes chunk(4096, 'x');
    const Bytes doubled(4096, TELNET_IAC);
    for (int i = 0; i < 256; ++i) {  // a megabyte of each
        session.FromPeer(chunk.data(), chunk.size(), out);
        session.FromPeer(doubled.data(), doubled.size(), out);
    }
    const Bytes end =
        Cat({{TELNET_IAC, TELNET_SE}, Text("ok"), ComPort(COM_PORT_SET_DATASIZE, {0})});
    session.FromPeer(end.data(), end.size(), out);
    EXPECT_EQ(Text("ok"), out.toDevice);
    EXPECT_EQ(ComPortAnswer(COM_PORT_SET_DATASIZE, {8}), out.toPeer);
    ASSERT_EQ(1u, out.notes.size());
    EXPECT_NE(std::string::npos, out.notes[0].find("option 44 grew past 1024 bytes"));
}

TEST(TelnetSession, AppendsToWhatTheCallerHasNotCleared)
{
    TelnetSession session = StartedSession();
    PeerInput out;
    out.toDevice = Text("a");
    out.toPeer = {9};
    out.notes.push_back("earlier");
    out.purgeReceive = true;
    const Bytes input =
        Cat({Text("b"), Do(TERMINAL_TYPE), ComPort(COM_PORT_PURGE_DATA, {PURGE_TRANSMIT})});
    session.FromPeer(input.data(), input.size(), out);
    EXPECT_EQ(Text("ab"), out.toDevice);
    EXPECT_EQ(Cat({{9}, Wont(TERMINAL_TYPE), ComPortAnswer(COM_PORT_PURGE_DATA, {PURGE_TRANSMIT})}),
              out.toPeer);
    EXPECT_EQ(std::vector<std::string>{"earlier"}, out.notes);
    EXPECT_TRUE(out.purgeReceive);
}

}  // namespace
