#include "input_decoder.h"

#include "broker_protocol.h"
#include "client_platform.h"

namespace {

uint32_t DecodeSender(Reader& in)
{
    const uint8_t b = in.Byte();
    return b < 240 ? CLIENT_THREADS[b % CLIENT_THREAD_COUNT] : in.U32();
}

uint32_t DecodeTag(Reader& in)
{
    const uint8_t b = in.Byte();
    if (b < 192) {
        return b % 8u;
    }
    if (b < 224) {
        return b % 8u + 0x100u * (1u + (b >> 3) % 4u);  // a tag with high bits set
    }
    return in.U32();
}

uint32_t DecodeSendCount(Reader& in)
{
    static const uint32_t EDGES[] = {0,          1,          2047,      2048,
                                     2049,       0xFFFFFFFF, 0x80000000, 0x7FFFFFFF};
    const uint8_t b = in.Byte();
    if (b < 128) {
        return b;
    }
    if (b < 192) {
        return in.U16() % 2049u;
    }
    if (b < 224) {
        return EDGES[b % 8];
    }
    return in.U32();
}

// What the lParam of a message of each kind is drawn from.
enum class Param { Tag, SendCount, Byte, Any };

struct Kind {
    uint32_t message;
    Param param;
};

// Registers and sends come twice as often as the others.
const Kind KINDS[] = {
    {WM_BROKER_QUERY, Param::Tag},       {WM_BROKER_REGISTER, Param::Tag},
    {WM_BROKER_REGISTER, Param::Tag},    {WM_BROKER_UNREGISTER, Param::Byte},
    {WM_BROKER_SEND, Param::SendCount},  {WM_BROKER_SEND, Param::SendCount},
    {WM_BROKER_DATA, Param::Any},        {WM_BROKER_QUIT, Param::Byte},
    {WM_BROKER_TICK, Param::Byte}};
const uint32_t KIND_COUNT = sizeof KINDS / sizeof KINDS[0];

uint32_t DecodeParam(Reader& in, Param param)
{
    switch (param) {
    case Param::Tag:
        return DecodeTag(in);
    case Param::SendCount:
        return DecodeSendCount(in);
    case Param::Byte:
        return in.Byte();
    default:
        return in.U32();
    }
}

}  // namespace

uint32_t DecodeThread(Reader& in) { return CLIENT_THREADS[in.Byte() % CLIENT_THREAD_COUNT]; }

BrokerMessage DecodeMessage(Reader& in)
{
    // Numbers next to the broker's own, and the extremes.
    static const uint32_t UNKNOWN[] = {0,     0x400,  0x463,  0x46A,
                                       0x500, 0xC0BF, 0xC0C1, 0xFFFFFFFF};
    BrokerMessage msg = {0, 0, 0};
    const uint8_t kind = in.Byte();
    msg.wParam = DecodeSender(in);
    // One choice more than there are kinds: a number the broker does not know.
    const uint32_t pick = kind % (KIND_COUNT + 1);
    if (pick < KIND_COUNT) {
        msg.message = KINDS[pick].message;
        msg.lParam = DecodeParam(in, KINDS[pick].param);
    } else {
        const uint8_t b = in.Byte();
        msg.message = b < 128 ? UNKNOWN[b % 8] : in.U32();
        msg.lParam = in.U32();
    }
    return msg;
}

int32_t DecodeWritePos(Reader& in)
{
    static const int32_t EDGES[] = {-1, RING_SIZE, INT32_MIN, INT32_MAX, RING_SIZE + 1, 0};
    switch (in.Byte() % 4) {
    case 0:
        return static_cast<int32_t>(in.U32() % static_cast<uint32_t>(RING_SIZE));
    case 1:
        return RING_SIZE - 1 - static_cast<int32_t>(in.Byte());
    case 2:
        return static_cast<int32_t>(in.U32());
    default:
        return EDGES[in.Byte() % 6];
    }
}

Arrival DecodeArrival(Reader& in)
{
    const uint8_t mode = in.Byte();
    Arrival arrival = {0, false, (mode & 1) != 0};
    switch ((mode >> 1) % 4) {
    case 0:
        arrival.length = static_cast<size_t>(in.Byte()) + 1;
        arrival.fromInput = true;
        break;
    case 1:
        arrival.length = in.U16() % 4096 + 1;
        break;
    case 2: {  // around one and two read pieces
        const size_t pieces = 1 + in.Byte() % 2u;
        arrival.length = static_cast<size_t>(READ_CHUNK) * pieces - 1 + in.Byte() % 3u;
        break;
    }
    default: {
        // Mostly a burst of a few pieces, rarely one longer than the ring.
        const uint32_t b = in.U16();
        arrival.length = b == 0xFFFF ? static_cast<size_t>(RING_SIZE) - 5 + in.U16() % 20000
                                     : 20000 + (b & 0xFF) * 40;
        break;
    }
    }
    return arrival;
}

PostScript DecodePostScript(Reader& in)
{
    static const uint32_t RESULTS[] = {0, ERROR_CODE_INVALID_THREAD_ID, 1816, 5};
    const uint8_t b = in.Byte();
    const uint32_t result = b % 5 < 4 ? RESULTS[b % 5] : in.U32();
    return PostScript{result, 1 + in.Byte() % 128};
}
