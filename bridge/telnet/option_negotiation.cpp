#include "option_negotiation.h"

#include "telnet_codes.h"
#include "telnet_output.h"

namespace {

// ECHO: the bridge never echoes, but the device at the far end of the line
// does or does not, as it always did; a terminal that echoed on its own as
// well would show every key twice. Saying WILL ECHO keeps the echo the
// device's alone (and pyserial's client asks for exactly that).
const uint8_t LOCAL_OPTIONS[] = {OPTION_BINARY, OPTION_SUPPRESS_GO_AHEAD, OPTION_ECHO,
                                 OPTION_COM_PORT};
const uint8_t LOCAL_OFFERS[] = {OPTION_BINARY, OPTION_SUPPRESS_GO_AHEAD, OPTION_ECHO};
const uint8_t REMOTE_OPTIONS[] = {OPTION_BINARY, OPTION_SUPPRESS_GO_AHEAD, OPTION_COM_PORT};

}  // namespace

OptionNegotiation::OptionNegotiation()
    : m_local(LOCAL_OPTIONS, sizeof LOCAL_OPTIONS, TELNET_WILL, TELNET_WONT),
      m_remote(REMOTE_OPTIONS, sizeof REMOTE_OPTIONS, TELNET_DO, TELNET_DONT)
{
}

OptionNegotiation::Side::Side(const uint8_t* options, size_t count, uint8_t yesVerb, uint8_t noVerb)
    : yes(yesVerb), no(noVerb)
{
    states.fill(State::No);
    supported.fill(false);
    for (size_t i = 0; i < count; ++i) {
        supported[options[i]] = true;
    }
}

void OptionNegotiation::Side::Offer(uint8_t option, std::vector<uint8_t>& toPeer)
{
    if (states[option] == State::No) {
        states[option] = State::WantYes;
        AppendNegotiation(yes, option, toPeer);
    }
}

void OptionNegotiation::Side::Receive(bool positive, uint8_t option, std::vector<uint8_t>& toPeer)
{
    State& state = states[option];
    if (positive) {
        if (state == State::WantYes) {
            state = State::Yes;  // the answer to our offer: answering it would loop
        } else if (state == State::No) {
            if (supported[option]) {
                state = State::Yes;
            }
            AppendNegotiation(supported[option] ? yes : no, option, toPeer);
        }
    } else if (state != State::No) {
        // An option on is switched off with an answer; an offer refused, without.
        if (state == State::Yes) {
            AppendNegotiation(no, option, toPeer);
        }
        state = State::No;
    }
}

void OptionNegotiation::Open(std::vector<uint8_t>& toPeer)
{
    for (uint8_t option : LOCAL_OFFERS) {
        m_local.Offer(option, toPeer);
    }
    for (uint8_t option : REMOTE_OPTIONS) {
        m_remote.Offer(option, toPeer);
    }
}

void OptionNegotiation::Receive(uint8_t verb, uint8_t option, std::vector<uint8_t>& toPeer)
{
    if (verb == TELNET_DO || verb == TELNET_DONT) {
        m_local.Receive(verb == TELNET_DO, option, toPeer);
    } else {
        m_remote.Receive(verb == TELNET_WILL, option, toPeer);
    }
}
