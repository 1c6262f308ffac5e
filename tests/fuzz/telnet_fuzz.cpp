// Drives the bridge's telnet session with arbitrary peer input, and checks
// what it makes of it against the rules rather than against itself.
//
// An input is a header and a sequence of steps. The header picks the port's
// settings: the defaults, or a baud rate, data size, parity and stop size
// read from the input. Each step begins with one byte that picks what the
// peer sends next; the bytes after it give the details, and an input that
// runs out reads as zeros:
//   - data, escaped as a telnet peer must escape it;
//   - a negotiation: WILL, WONT, DO or DONT of any option;
//   - a COM port subnegotiation with any command and value, escaped;
//   - a subnegotiation of any other option, escaped;
//   - a telnet command other than a negotiation or SB;
//   - raw bytes, not escaped: anything at all, a cut command among it;
//   - a place where the socket splits the stream;
//   - a long subnegotiation, past the session's limit;
//   - a subnegotiation cut short by a negotiation, its IAC SE never sent.
//
// Checks: the session makes exactly the same of the stream whole, in the
// chunks the input splits it into, and (for short streams) byte by byte;
// unless raw bytes came, the device gets exactly the data sent; everything
// owed to the peer is well-formed telnet (negotiations, and COM port
// answers of a server), agrees to no option the bridge does not support,
// and is bounded by what came in; notes are single lines; and a session
// left in whatever state the input put it in falls quiet with another
// bridge. The sanitizers catch any access outside a buffer.
#include "fuzz_reader.h"
#include "telnet_codes.h"
#include "telnet_output.h"
#include "telnet_parser.h"
#include "telnet_session.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

typedef std::vector<uint8_t> Bytes;

// Far past anything a step adds by itself, so that splits and the whole
// stream stay quick to compare.
const size_t MAX_WIRE = 64 * 1024;
const size_t BYTE_BY_BYTE_LIMIT = 2048;
const size_t LONG_NOTE = 400;
const int QUIET_ROUNDS = 16;

// The options the bridge may agree to: its own, and the peer's.
bool MayPerform(uint8_t option)
{
    return option == OPTION_BINARY || option == OPTION_ECHO ||
           option == OPTION_SUPPRESS_GO_AHEAD || option == OPTION_COM_PORT;
}

bool MayLetPeerPerform(uint8_t option)
{
    return option == OPTION_BINARY || option == OPTION_SUPPRESS_GO_AHEAD ||
           option == OPTION_COM_PORT;
}

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "telnet_fuzz: %s\n", what);
    std::abort();
}

// The peer's stream as the steps make it.
struct Stream {
    Bytes wire;
    Bytes data;             // what the device must get
    bool dataKnown = true;  // false once raw bytes came
    std::vector<size_t> cuts;
};

void Escaped(const Bytes& bytes, Bytes& wire) { AppendEscaped(bytes.data(), bytes.size(), wire); }

// Option 255 too is doubled: after IAC SB, an IAC begins a command.
void Subnegotiation(uint8_t option, const Bytes& body, Bytes& wire)
{
    wire.push_back(TELNET_IAC);
    wire.push_back(TELNET_SB);
    Bytes escaped = {option};
    escaped.insert(escaped.end(), body.begin(), body.end());
    Escaped(escaped, wire);
    wire.push_back(TELNET_IAC);
    wire.push_back(TELNET_SE);
}

void Step(Reader& in, Stream& stream)
{
    const uint8_t op = in.Byte();
    switch (op % 9) {
    case 0: {
        const Bytes data = in.Take(in.Byte());
        Escaped(data, stream.wire);
        stream.data.insert(stream.data.end(), data.begin(), data.end());
        break;
    }
    case 1: {
        static const uint8_t VERBS[] = {TELNET_WILL, TELNET_WONT, TELNET_DO, TELNET_DONT};
        const uint8_t verb = VERBS[in.Byte() % 4];
        AppendNegotiation(verb, in.Byte(), stream.wire);
        break;
    }
    case 2: {
        Bytes body = {in.Byte()};  // the command
        const Bytes value = in.Take(in.Byte() % 16);
        body.insert(body.end(), value.begin(), value.end());
        Subnegotiation(OPTION_COM_PORT, body, stream.wire);
        break;
    }
    case 3: {
        const uint8_t option = in.Byte();
        Subnegotiation(option, in.Take(in.Byte()), stream.wire);
        break;
    }
    case 4: {
        // Every command byte but SB and the negotiations; SE stray.
        const uint8_t command = static_cast<uint8_t>(TELNET_SE + in.Byte() % 10);
        stream.wire.push_back(TELNET_IAC);
        stream.wire.push_back(command);
        break;
    }
    case 5: {
        const Bytes raw = in.Take(in.Byte() % 32);
        stream.wire.insert(stream.wire.end(), raw.begin(), raw.end());
        stream.dataKnown = stream.dataKnown && raw.empty();
        break;
    }
    case 6:
        stream.cuts.push_back(stream.wire.size());
        break;
    case 7: {
        const uint8_t option = in.Byte();
        const size_t length = TelnetParser::SUBNEGOTIATION_LIMIT - 8 + in.Byte() * 4u;
        Subnegotiation(option, Bytes(length, in.Byte()), stream.wire);
        break;
    }
    default: {
        const uint8_t option = in.Byte();
        Subnegotiation(option, in.Take(in.Byte() % 16), stream.wire);
        stream.wire.resize(stream.wire.size() - 2);
        AppendNegotiation(TELNET_DO, in.Byte(), stream.wire);
        break;
    }
    }
}

PeerInput FeedInPieces(const LineSettings& line, const Bytes& wire,
                       const std::vector<size_t>& cuts)
{
    TelnetSession session(line);
    Bytes opening;
    session.Start(opening);
    PeerInput out;
    size_t from = 0;
    for (size_t cut : cuts) {
        session.FromPeer(wire.data() + from, cut - from, out);
        from = cut;
    }
    session.FromPeer(wire.data() + from, wire.size() - from, out);
    return out;
}

void CheckSame(const PeerInput& a, const PeerInput& b, const char* what)
{
    if (a.toDevice != b.toDevice || a.toPeer != b.toPeer || a.notes != b.notes ||
        a.purgeReceive != b.purgeReceive) {
        Fail(what);
    }
}

// Only negotiations and COM port answers, the bridge agreeing to nothing it
// does not support.
void CheckAnswers(const Bytes& toPeer)
{
    TelnetParser parser;
    Bytes data;
    size_t at = 0;
    while (at < toPeer.size()) {
        TelnetItem item;
        at += parser.Parse(toPeer.data() + at, toPeer.size() - at, data, item);
        switch (item.kind) {
        case TelnetItemKind::None:
            break;
        case TelnetItemKind::Negotiation:
            if ((item.code == TELNET_WILL && !MayPerform(item.option)) ||
                (item.code == TELNET_DO && !MayLetPeerPerform(item.option))) {
                Fail("the bridge agreed to an option it does not support");
            }
            break;
        case TelnetItemKind::Subnegotiation:
            if (item.option != OPTION_COM_PORT || item.size == 0 ||
                item.body[0] < COM_PORT_SERVER_OFFSET) {
                Fail("the bridge sent a subnegotiation that is no COM port answer");
            }
            break;
        default:
            Fail("the bridge sent a command that is not a negotiation or an answer");
        }
    }
    if (!data.empty()) {
        Fail("the bridge sent the peer data bytes of its own");
    }
}

// Another bridge opens with the session in whatever state it is in; the two
// must fall quiet.
void CheckFallsQuiet(TelnetSession& session)
{
    TelnetSession other((LineSettings()));
    Bytes toSession;
    other.Start(toSession);
    Bytes toOther;
    for (int round = 0; round < QUIET_ROUNDS; ++round) {
        if (toSession.empty() && toOther.empty()) {
            return;
        }
        PeerInput fromSession;
        session.FromPeer(toSession.data(), toSession.size(), fromSession);
        PeerInput fromOther;
        other.FromPeer(toOther.data(), toOther.size(), fromOther);
        toOther = fromSession.toPeer;
        toSession = fromOther.toPeer;
    }
    Fail("two bridges kept answering each other");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader in(data, size);
    LineSettings line;
    if ((in.Byte() & 1) != 0) {
        line.baudRate = 0;
        for (int i = 0; i < 4; ++i) {
            line.baudRate = line.baudRate << 8 | in.Byte();
        }
        line.dataBits = in.Byte();
        line.parity = in.Byte();
        line.stopBits = in.Byte();
    }
    Stream stream;
    while (!in.Empty() && stream.wire.size() < MAX_WIRE) {
        Step(in, stream);
    }

    TelnetSession session(line);
    Bytes opening;
    session.Start(opening);
    PeerInput whole;
    session.FromPeer(stream.wire.data(), stream.wire.size(), whole);

    CheckSame(whole, FeedInPieces(line, stream.wire, stream.cuts),
              "the chunks made other output than the whole stream");
    if (stream.wire.size() <= BYTE_BY_BYTE_LIMIT) {
        std::vector<size_t> everyByte;
        for (size_t i = 1; i < stream.wire.size(); ++i) {
            everyByte.push_back(i);
        }
        CheckSame(whole, FeedInPieces(line, stream.wire, everyByte),
                  "byte by byte made other output than the whole stream");
    }
    if (stream.dataKnown && whole.toDevice != stream.data) {
        Fail("the device did not get exactly the data sent");
    }
    CheckAnswers(whole.toPeer);
    // The longest answer, the signature, for the shortest request.
    if (whole.toPeer.size() > 16 * stream.wire.size()) {
        Fail("the answers outgrew the input");
    }
    for (const std::string& note : whole.notes) {
        if (note.find('\n') != std::string::npos || note.size() > LONG_NOTE) {
            Fail("a note is not one line of reasonable length");
        }
    }
    CheckFallsQuiet(session);
    return 0;
}
