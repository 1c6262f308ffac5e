#!/usr/bin/env python3
"""Writes the hand-made inputs of the fuzz corpus (corpus/seed-*).

Each seed walks the target into one situation that random mutation reaches
only slowly, or that a fault would hide in: a full table, send counts at their
limits, WritePos outside the ring, an append that ends at the ring's end, a
burst longer than the ring, failing posts, a client that stops taking
notifications, a thread that a look finds ended and a failing port. The encoding is
the one protocol_fuzz.cpp decodes; keep the two in step. Run by hand after a
change to the encoding:

    python3 tests/fuzz/make_seeds.py
"""
import os
import struct

CORPUS = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'corpus')


def u16(value):
    return struct.pack('<H', value & 0xFFFF)


def u32(value):
    return struct.pack('<I', value & 0xFFFFFFFF)


# Message kinds as the decoder numbers them.
QUERY, REGISTER, UNREGISTER, SEND, DATA, QUIT, TICK, UNKNOWN = 0, 1, 3, 4, 6, 7, 8, 9

# Post results as the decoder numbers them: success, invalid thread id (1444),
# and two errors that the broker retries.
POST_OK, POST_1444, POST_1816, POST_5 = 0, 1, 2, 3


def header(port=3, baud=None, running=0x3E, push=False):
    """Port number, baud rate (115200 unless given), one bit per running thread
    of the pool (by default all but the first, thread 1), push mode or not."""
    mode = (2 if push else 0) | (0 if baud is None else 1)
    settings = bytes([mode, port & 0xFF, running])
    return settings if baud is None else settings + u32(baud)


def message(kind, thread, lparam=b'\x00'):
    """thread: index into the pool of six, or 240 and up followed by any id."""
    return bytes([0, kind, thread]) + lparam


def tag(value):
    return bytes([value])  # below 192: the tag value % 8


def wide_value(value):
    return bytes([255]) + u32(value)


def small_count(count):
    return bytes([count])  # below 128


def edge_count(index):
    return bytes([192 + index])  # 0, 1, 2047, 2048, 2049, -1, INT_MIN, INT_MAX


def flip(thread):
    return bytes([7, thread])


def look_refused(thread):
    return bytes([8, thread])  # a look at the thread is refused, or no longer


def write_pos(value):
    return bytes([9, 2]) + u32(value)


def write_pos_below_end(back):
    return bytes([9, 1, back])  # RING_SIZE - 1 - back


def arrive(data, poll=True):
    return bytes([10, int(poll), len(data) - 1]) + data


def arrive_pieces(pieces, poll=True):
    return bytes([10, (2 << 1) | int(poll), pieces - 1, 1])  # pieces * 10240 bytes


def arrive_burst(value, poll=True):
    return bytes([10, (3 << 1) | int(poll)]) + u16(value)  # 0xFFFF: longer than the ring


def posts(result, count):
    return bytes([11, result, count - 1])


def fill_send_buffer(length, seed):
    return bytes([12, 0]) + u16(length) + bytes([seed])


def send_flag(value):
    return bytes([12, 1]) + u32(value)


def reserved_bytes(data):
    return bytes([12, 2]) + data


def port_trouble(kind, extra=b''):
    """0 byte count fails, 1 writes fail, 2 next read fails, 3 read limit,
    4 error text, 5 all well again, 6 next write given up at its bound
    (extra: 0 for none out, or 1 and a u16 count)."""
    return bytes([13, kind]) + extra


def capabilities(thread, lparam=0):
    return message(UNKNOWN, thread, bytes([3]) + u32(lparam))  # the fourth unknown: 0x46A


def repeat(times):
    return bytes([14, times - 1])


SEEDS = {
    # Thread 1 has ended and holds tag 7, so every registration of thread 2
    # with tag 7 appends a new entry until the table is full.
    'seed-table-full': header() + message(REGISTER, 0, tag(7)) + message(REGISTER, 1, tag(7))
    + repeat(256) + message(REGISTER, 2, tag(7)) + message(QUERY, 2, tag(7))
    + message(REGISTER, 2, tag(6)) + message(UNREGISTER, 1) + message(REGISTER, 2, tag(6)),
    'seed-send-counts': header(12, 9600) + message(REGISTER, 0, tag(1))
    + fill_send_buffer(2048, 5) + message(SEND, 0, small_count(16))
    + b''.join(send_flag(1) + message(SEND, 0, edge_count(i)) for i in range(8))
    + port_trouble(1) + message(SEND, 0, small_count(3)) + message(SEND, 0, edge_count(5))
    + port_trouble(1) + message(SEND, 1, small_count(4)),
    'seed-writepos': header() + message(REGISTER, 0, tag(1)) + message(REGISTER, 1, tag(2))
    + write_pos(0xFFFFFFFF) + arrive(b'abcdef') + write_pos_below_end(2)
    + arrive(b'0123456789') + write_pos(409600) + arrive(b'at0') + write_pos(0x7FFFFFFF)
    + arrive(b'xy', poll=False) + message(DATA, 0, u32(5)),
    'seed-ring-end-exact': header() + message(REGISTER, 0, tag(1)) + write_pos_below_end(9)
    + arrive(b'0123456789') + arrive(b'next'),
    'seed-ring-longer': header() + message(REGISTER, 0, tag(1)) + write_pos(409000)
    + arrive_burst(0xFFFF) + u16(7),
    'seed-post-errors': header() + message(REGISTER, 0, tag(1)) + posts(POST_1816, 128)
    + message(QUERY, 0, tag(1)) + posts(POST_1444, 1) + message(REGISTER, 1, tag(2))
    + posts(POST_5, 3) + posts(POST_1444, 2) + arrive(b'hi'),
    'seed-poll': header() + message(REGISTER, 0, tag(1)) + arrive_burst(125, poll=False)
    + message(TICK, 0) + port_trouble(3, bytes([0])) + arrive_pieces(2) + message(TICK, 0)
    + port_trouble(2) + arrive_pieces(1) + port_trouble(0) + message(TICK, 0)
    + port_trouble(4, bytes([2])) + message(TICK, 0) + port_trouble(5) + message(TICK, 0),
    'seed-dead-holders': header() + message(REGISTER, 0, tag(5)) + message(REGISTER, 1, tag(3))
    + flip(0) + message(REGISTER, 2, tag(5)) + message(REGISTER, 1, tag(5)) + flip(1) + flip(2)
    + message(QUERY, 3, tag(5)) + message(QUERY, 3, bytes([200]))
    + message(REGISTER, 3, wide_value(0x1FF)) + message(QUERY, 4, wide_value(0x1FF))
    + message(QUERY, 4, tag(7)),
    'seed-dead-holders-in-a-row': header(running=0x3C) + message(REGISTER, 0, tag(7))
    + message(REGISTER, 1, tag(7)) + message(REGISTER, 2, tag(7)) + message(QUERY, 4, tag(7))
    + message(QUERY, 4, tag(7)),
    'seed-unregister-end': header(-3) + message(REGISTER, 0, tag(1)) + message(UNREGISTER, 1)
    + message(UNREGISTER, 0) + message(UNREGISTER, 2) + message(REGISTER, 0, tag(1))
    + message(QUIT, 0) + message(UNKNOWN, 0, bytes([4]) + u32(1))
    + message(UNKNOWN, 250, u32(0x12345678) + bytes([200]) + u32(0x464) + u32(3)),
    'seed-unregister-last-with-retry': header() + message(REGISTER, 0, tag(1))
    + posts(POST_1816, 2) + message(UNREGISTER, 0),
    # The capability request in both modes, and writes given up at their
    # bound: part of the buffer out, none of it, and a bound beyond the count.
    'seed-push-mode': header(push=True) + capabilities(0) + message(REGISTER, 0, tag(1))
    + capabilities(1, 0x46A) + fill_send_buffer(2048, 9) + port_trouble(6, bytes([1]) + u16(1536))
    + message(SEND, 0, edge_count(3)) + port_trouble(6, bytes([0])) + message(SEND, 0, small_count(16))
    + port_trouble(6, bytes([1]) + u16(2048)) + message(SEND, 0, small_count(20))
    + port_trouble(6, bytes([1]) + u16(5)) + port_trouble(1) + message(SEND, 0, small_count(9))
    + port_trouble(5) + message(SEND, 0, small_count(9)) + arrive(b'pushed'),
    # Thread 2's queue refuses a whole burst's attempts, then one a burst,
    # then takes one, then fills again; thread 0x3F4 takes everything.
    'seed-stuck-client-push': header(push=True) + message(REGISTER, 1, tag(1))
    + message(REGISTER, 2, tag(2)) + posts(POST_1816, 100) + arrive(b'a') + posts(POST_1816, 1)
    + arrive(b'b') + arrive(b'c') + posts(POST_5, 100) + arrive(b'd') + message(UNREGISTER, 1)
    + message(REGISTER, 1, tag(1)) + posts(POST_1816, 100) + arrive(b'e'),
    'seed-stuck-client-default': header() + message(REGISTER, 1, tag(1)) + posts(POST_1816, 100)
    + arrive(b'a') + posts(POST_1816, 1) + arrive(b'b'),
    # Thread 1 has ended: a refusal is looked into and ends the attempts,
    # unless the look itself is refused.
    'seed-ended-look': header(push=True) + message(REGISTER, 0, tag(1)) + message(REGISTER, 1, tag(2))
    + posts(POST_5, 3) + arrive(b'x') + look_refused(0) + posts(POST_5, 2) + arrive(b'y')
    + look_refused(0) + flip(0) + posts(POST_1816, 2) + arrive(b'z') + flip(0)
    + posts(POST_1816, 1) + message(QUERY, 0, tag(2)),
    'seed-capabilities-default': header() + message(REGISTER, 0, tag(1)) + capabilities(0, 7)
    + arrive(b'x', poll=False) + capabilities(250, 0x12345678),
    'seed-client-bytes': header() + reserved_bytes(bytes(range(24))) + send_flag(0x5A5A)
    + message(SEND, 1, small_count(1)) + send_flag(7) + message(TICK, 0),
}

if __name__ == '__main__':
    for name, data in SEEDS.items():
        with open(os.path.join(CORPUS, name), 'wb') as seed:
            seed.write(data)
