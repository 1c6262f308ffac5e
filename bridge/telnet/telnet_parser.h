// Splits the bytes a telnet peer sends into data and telnet items, whatever
// the split of the stream into chunks: a command cut anywhere is held until
// its rest arrives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum class TelnetItemKind {
    None,                    // the chunk ended before an item was complete
    Negotiation,             // IAC WILL/WONT/DO/DONT option
    Command,                 // IAC and any other byte: NOP, BREAK, a stray SE, ...
    Subnegotiation,          // IAC SB option body IAC SE
    OverlongSubnegotiation,  // a subnegotiation passed the limit; its bytes are dropped
    BrokenSubnegotiation     // IAC and a command came where IAC SE belonged
};

struct TelnetItem {
    TelnetItemKind kind = TelnetItemKind::None;
    uint8_t code = 0;    // the verb of a negotiation, the byte of a command
    uint8_t option = 0;  // of a negotiation or a subnegotiation
    // Subnegotiation: the bytes after the option, 0xFF undoubled; valid until
    // the next Parse.
    const uint8_t* body = nullptr;
    size_t size = 0;
};

class TelnetParser {
public:
    // The most a subnegotiation may hold, option byte included; the longest
    // one that COM port control sends is a signature, a line of text. One
    // that grows past this is reported once and dropped to its end.
    static const size_t SUBNEGOTIATION_LIMIT = 1024;

    // Reads from data until one item is complete or the bytes run out, and
    // returns how many bytes it used (0 only in one case: a command that cut
    // a subnegotiation short is left for the next call). The data bytes on
    // the way, 0xFF undoubled, are appended to toDevice.
    size_t Parse(const uint8_t* data, size_t size, std::vector<uint8_t>& toDevice,
                 TelnetItem& item);

    // What the subnegotiation store holds on to, for tests of its bound.
    size_t SubnegotiationCapacity() const { return m_body.capacity(); }

private:
    enum class State { Data, Command, Option, Subnegotiation, SubnegotiationCommand };

    // Appends to the subnegotiation until the limit; true when this append
    // passed it.
    bool Collect(const uint8_t* bytes, size_t count);
    // The item a subnegotiation ends in, or None when there is none to give.
    void EndSubnegotiation(TelnetItemKind kind, TelnetItem& item) const;

    State m_state = State::Data;
    uint8_t m_verb = 0;
    bool m_overlong = false;
    std::vector<uint8_t> m_body;  // option byte first
};
