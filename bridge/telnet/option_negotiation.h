// Which telnet options are on, for each end, and the answers that keep the
// two ends in step (RFC 854's rules, kept as RFC 1143 keeps them): agree to
// what the bridge supports, refuse the rest, and never answer a request for
// a state already in effect, so that two ends cannot answer answers for ever.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class OptionNegotiation {
public:
    OptionNegotiation();

    // Asks for every option the bridge wants on: WILL for those it performs
    // (BINARY, SUPPRESS-GO-AHEAD, ECHO), DO for those the peer is to perform
    // (BINARY, SUPPRESS-GO-AHEAD, COM-PORT-OPTION).
    void Open(std::vector<uint8_t>& toPeer);

    // Takes the peer's IAC verb option and appends the answer it is owed, if
    // any.
    void Receive(uint8_t verb, uint8_t option, std::vector<uint8_t>& toPeer);

    // The bridge performs the option (the peer said DO to it).
    bool LocalEnabled(uint8_t option) const { return m_local.Enabled(option); }
    // The peer performs the option (the bridge said DO to it).
    bool RemoteEnabled(uint8_t option) const { return m_remote.Enabled(option); }

private:
    enum class State : uint8_t { No, WantYes, Yes };

    // One direction of every option: the bridge's own (verbs WILL and WONT,
    // asked by DO and DONT) or the peer's (the other way round).
    struct Side {
        Side(const uint8_t* supported, size_t count, uint8_t yes, uint8_t no);
        bool Enabled(uint8_t option) const { return states[option] == State::Yes; }
        void Offer(uint8_t option, std::vector<uint8_t>& toPeer);
        void Receive(bool positive, uint8_t option, std::vector<uint8_t>& toPeer);

        std::array<State, 256> states;
        std::array<bool, 256> supported;
        uint8_t yes;
        uint8_t no;
    };

    Side m_local;
    Side m_remote;
};
