// The exact bytes pyserial's rfc2217:// client (serial/rfc2217.py, 3.5)
// sends while it opens a port, and the answers it waits for before open()
// returns: a bridge that missed one would fail every such client after its
// three-second time-out.
#include "telnet_bytes.h"
#include "telnet_parser.h"
#include "telnet_session.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace {

// What the client has heard from the bridge so far.
class PyserialClientView {
public:
    void Hear(const Bytes& fromBridge)
    {
        Bytes data;
        size_t at = 0;
        while (at < fromBridge.size()) {
            TelnetItem item;
            at += m_parser.Parse(fromBridge.data() + at, fromBridge.size() - at, data, item);
            if (item.kind == TelnetItemKind::Negotiation) {
                m_negotiations.insert(std::make_pair(item.code, item.option));
            } else if (item.kind == TelnetItemKind::Subnegotiation && item.size > 0) {
                ASSERT_EQ(OPTION_COM_PORT, item.option);
                m_answers.push_back(Bytes(item.body, item.body + item.size));
            }
        }
        EXPECT_TRUE(data.empty()) << "the bridge sent data while no device spoke";
    }

    bool Heard(uint8_t verb, uint8_t option) const
    {
        return m_negotiations.count(std::make_pair(verb, option)) != 0;
    }

    // TelnetSubnegotiation.check_answer: the answer to command must begin
    // with the value sent; it takes the first answer of that command.
    void ExpectAccepted(uint8_t command, const Bytes& sent)
    {
        for (size_t i = 0; i < m_answers.size(); ++i) {
            if (m_answers[i][0] == command + COM_PORT_SERVER_OFFSET) {
                const Bytes value(m_answers[i].begin() + 1, m_answers[i].end());
                EXPECT_TRUE(value.size() >= sent.size() &&
                            Bytes(value.begin(),
                                  value.begin() + static_cast<std::ptrdiff_t>(sent.size())) == sent)
                    << "command " << int(command);
                m_answers.erase(m_answers.begin() + static_cast<std::ptrdiff_t>(i));
                return;
            }
        }
        ADD_FAILURE() << "no answer to COM port command " << int(command);
    }

    // NOTIFY-MODEMSTATE, which the cts, dsr, ri and cd properties need.
    bool HeardModemState()
    {
        for (size_t i = 0; i < m_answers.size(); ++i) {
            if (m_answers[i][0] == COM_PORT_NOTIFY_MODEMSTATE + COM_PORT_SERVER_OFFSET &&
                m_answers[i].size() >= 2) {
                m_answers.erase(m_answers.begin() + static_cast<std::ptrdiff_t>(i));
                return true;
            }
        }
        return false;
    }

    bool NothingElse() const { return m_answers.empty(); }

private:
    TelnetParser m_parser;
    std::set<std::pair<uint8_t, uint8_t> > m_negotiations;
    std::vector<Bytes> m_answers;
};

const uint8_t IAC = TELNET_IAC;
const uint8_t SB = TELNET_SB;
const uint8_t SE = TELNET_SE;
const uint8_t WILL = TELNET_WILL;
const uint8_t DO = TELNET_DO;

// rfc2217_send_subnegotiation(option, value): IAC SB COM_PORT_OPTION option
// value IAC SE (no 0xFF in these values).
Bytes PyserialSubnegotiation(uint8_t option, const Bytes& value)
{
    return Cat({{IAC, SB, 0x2C, option}, value, {IAC, SE}});
}

// Serial.open(): every option of _telnet_options in state REQUESTED, in
// list order, as telnet_send_option(send_yes, option).
const Bytes OPEN_REQUESTS = {IAC, DO,   0x01,   // ECHO
                             IAC, WILL, 0x03,   // we-SGA
                             IAC, DO,   0x03,   // they-SGA
                             IAC, DO,   0x2C,   // they-RFC2217
                             IAC, WILL, 0x2C};  // we-RFC2217

// _reconfigure_port(): baud rate, data size, parity, stop size, all sent
// before it waits for any answer. Then rfc2217_set_control with
// SET_CONTROL_USE_NO_FLOW_CONTROL.
Bytes Settings(uint32_t baud)
{
    return Cat({PyserialSubnegotiation(0x01, Baud(baud)), PyserialSubnegotiation(0x02, {8}),
                PyserialSubnegotiation(0x03, {1}), PyserialSubnegotiation(0x04, {1})});
}

class PyserialOpen : public ::testing::Test {
protected:
    PyserialOpen() : m_session(LineSettings())
    {
        Bytes opening;
        m_session.Start(opening);
        m_client.Hear(opening);
    }

    // Sends as the client does, and lets the client hear the answer.
    PeerInput Send(const Bytes& bytes)
    {
        const PeerInput out = Feed(m_session, bytes);
        EXPECT_TRUE(out.toDevice.empty());
        m_client.Hear(out.toPeer);
        return out;
    }

    TelnetSession m_session;
    PyserialClientView m_client;
};

TEST_F(PyserialOpen, GetsEveryAnswerItWaitsFor)
{
    // Crossing the bridge's own opening. The client answers the bridge's
    // WILL BINARY and DO BINARY (its BINARY options start INACTIVE) with
    // DO BINARY and WILL BINARY; the bridge's other offers it had requested
    // itself, and takes them silently.
    EXPECT_TRUE(Send(OPEN_REQUESTS).notes.empty());
    EXPECT_TRUE(Send({IAC, DO, 0x00, IAC, WILL, 0x00}).toPeer.empty());

    // The mandatory options: we-RFC2217 needs DO COM_PORT_OPTION; we-BINARY,
    // once asked for, DO BINARY.
    EXPECT_TRUE(m_client.Heard(DO, OPTION_COM_PORT));
    EXPECT_TRUE(m_client.Heard(DO, OPTION_BINARY));
    EXPECT_TRUE(m_client.Heard(WILL, OPTION_COM_PORT));  // they-RFC2217
    EXPECT_TRUE(m_client.HeardModemState());

    EXPECT_TRUE(Send(Settings(115200)).notes.empty());
    m_client.ExpectAccepted(0x01, Baud(115200));
    m_client.ExpectAccepted(0x02, {8});
    m_client.ExpectAccepted(0x03, {1});
    m_client.ExpectAccepted(0x04, {1});

    // Flow control none, then _update_dtr_state and _update_rts_state with
    // DTR and RTS on (the default), then reset_input_buffer and
    // reset_output_buffer; each waits for its answer before the next.
    const std::pair<uint8_t, uint8_t> waited[] = {
        {0x05, 0x01}, {0x05, 0x08}, {0x05, 0x0B}, {0x0C, 0x01}, {0x0C, 0x02}};
    for (const auto& request : waited) {
        const PeerInput out = Send(PyserialSubnegotiation(request.first, {request.second}));
        EXPECT_TRUE(out.notes.empty());
        EXPECT_EQ(request.first == 0x0C && request.second == 0x01, out.purgeReceive);
        m_client.ExpectAccepted(request.first, {request.second});
    }

    // With ?poll_modem, get_modem_state asks NOTIFY_MODEMSTATE with no value
    // and waits for a notification.
    Send(PyserialSubnegotiation(0x07, {}));
    EXPECT_TRUE(m_client.HeardModemState());
    EXPECT_TRUE(m_client.NothingElse());
}

TEST_F(PyserialOpen, AskingForAnotherBaudRateIsToldTheTruth)
{
    Send(OPEN_REQUESTS);
    Send({IAC, DO, 0x00, IAC, WILL, 0x00});
    const PeerInput out = Send(Settings(9600));
    // check_answer finds 115200 where it sent 9600 and open() fails with
    // "remote rejected value": the client cannot believe in a rate the line
    // does not have.
    EXPECT_EQ(1u, out.notes.size());
    m_client.ExpectAccepted(0x01, Baud(115200));
}

}  // namespace
