#!/usr/bin/env python3
"""Writes the hand-made inputs of the status block fuzz corpus (status_corpus/seed-*).

Each seed walks the broker's and the bridge's status blocks into one situation
that random mutation reaches only slowly: a table of clients with a second
writer's count beyond it, a later version's larger block, a block smaller or
older than the reader's, a writer stopped halfway, text fields without an end,
times at the ends of the clock, a bridge with more connections than its table.
The encoding is the one status_block_fuzz.cpp decodes; keep the two in step.
Run by hand after a change to the encoding:

    python3 tests/fuzz/make_status_seeds.py
"""
import os
import struct

CORPUS = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'status_corpus')

START, BROKER, BRIDGE, OTHER_BROKER, OTHER_BRIDGE, READ = range(6)
ADD, REMOVE, TAG, POST, STATE, REQUEST, BURST, WRITTEN, LINE = range(9)
MAGIC, VERSION, SIZE, SEQUENCE, COUNT, _, BYTES = range(7)
OWN, ABOVE, BELOW, ANY = range(4)

BROKER_BLOCK_SIZE = 120 + 72 * 255
CLIENTS_OFFSET = 120


def u16(value):
    return struct.pack('<H', value)


def u32(value):
    return struct.pack('<I', value & 0xFFFFFFFF)


def u64(value):
    return struct.pack('<Q', value & 0xFFFFFFFFFFFFFFFF)


def clock(ms=1797514200000):
    return u64(ms)


def add(thread, tag):
    return bytes([BROKER, 0, ADD]) + u32(thread) + bytes([tag])


def broker(op, index=0, rest=b''):
    return bytes([BROKER, index, op]) + rest


def post(index, posted, code=0):
    return broker(POST, index, bytes([1 if posted else 0]) + u32(code))


def other(block, field, how=OWN, delta=0, value=0):
    """Another writer's store into a header field or a table's count."""
    return bytes([block, field, how, delta]) + (u32(value) if how == ANY else b'')


def other_bytes(block, at, payload):
    return bytes([block, BYTES]) + u16(at >> 8) + bytes([at & 0xFF, len(payload)]) + payload


def bridge(connections, listening=b'127.0.0.1:2217', raw=False):
    out = bytes([BRIDGE, len(listening)]) + listening + bytes([1 if raw else 0]) + u64(1797514100000)
    out += u64(connections + 3) + u32(1) + u32(2) + bytes([connections])
    for i in range(connections):
        peer = b'127.0.0.1:%d' % (50000 + i)
        out += bytes([len(peer)]) + peer + u64(1797514150000 + i) + u64(i * 100) + u32(i)
    return out


STATUS, TOP, JSON = range(3)


def read(bridges=0, now=1797514200000, offset=0x03000000, elapsed=1000, view=STATUS):
    out = bytes([READ]) + u32(5) + u32(9600) + bytes([1]) + u32(1234) + u64(now) + u32(offset) + u64(elapsed)
    return out + bytes([view, bridges]) + b''.join(u32(0x400 + i) for i in range(bridges))


def line(baud, parity, data_bits, stop_bits, flow, dtr, rts, push, up, changed, lost, back):
    return broker(LINE, 0, u32(baud) + bytes([parity, data_bits, stop_bits, flow, dtr, rts, push, up]) +
                  u64(changed) + u32(lost) + u32(back))


SEEDS = {
    # Three clients, one posted to and refused, the middle one gone.
    'clients': clock() + add(0xA, 1) + add(0xB, 2) + add(0xC, 3) + post(1, True) + post(1, False, 1816) +
    broker(STATE, 2, bytes([1])) + broker(REMOVE, 1) + broker(REQUEST, 0, u32(0x401)) +
    broker(BURST, 0, u32(4096)) + read() + read(view=TOP),
    # A second broker's counts in the shared block, before each change.
    'second-writer': clock() + add(0xA, 1) + add(0xB, 2) + other(OTHER_BROKER, COUNT, ANY, 0, 0xFFFFFFFF) +
    broker(REMOVE, 0) + other(OTHER_BROKER, COUNT, ANY, 0, 255) + add(0xC, 3) +
    other(OTHER_BROKER, COUNT, ANY, 0, 300) + read(view=JSON),
    # A later broker's block, with fields added at the end: read as far as known.
    'later-version': clock() + add(0xA, 1) + other(OTHER_BROKER, VERSION, ABOVE, 1) +
    other(OTHER_BROKER, SIZE, ABOVE, 64) + read(view=TOP),
    # An older or smaller layout, another kind's magic: not read.
    'not-status': clock() + add(0xA, 1) + other(OTHER_BROKER, SIZE, BELOW, 1) + read() +
    other(OTHER_BROKER, SIZE, OWN) + other(OTHER_BROKER, VERSION, BELOW, 1) + read() +
    other(OTHER_BROKER, MAGIC, ANY, 0, 0x52424250) + read(),
    # A writer stopped halfway through a change.
    'busy': clock() + add(0xA, 1) + other(OTHER_BROKER, SEQUENCE, ABOVE, 1) + read() + add(0xB, 2) + read(),
    # Program names without their end, and times at the ends of the clock.
    'hostile-fields': clock() + add(0xA, 1) + other_bytes(OTHER_BROKER, CLIENTS_OFFSET, bytes(range(1, 73))) +
    other_bytes(OTHER_BROKER, 48, b'\xff' * 8) + read(now=0xFFFFFFFFFFFFFFFF, offset=0, view=JSON) +
    read(now=0, offset=0xFFFFFFFF, view=TOP),
    # Times at the far ends of 64 bits, shown on clocks far from UTC.
    'far-times': clock() + add(0xA, 1) + other_bytes(OTHER_BROKER, 48, b'\xff' * 7 + b'\x7f') +
    read(offset=100800001) + other_bytes(OTHER_BROKER, 48, bytes(7) + b'\x80') + read(offset=0, view=TOP),
    # A bridge with connections, and one with more than its table holds.
    'bridge': clock() + add(0xA, 1) + bridge(3) + read(bridges=1, view=JSON) + bridge(70, b'[::1]:2217', True) +
    read(bridges=2, view=TOP),
    # A bridge block whose count another writer put beyond the table.
    'bridge-count': clock() + bridge(2) + other(OTHER_BRIDGE, COUNT, ANY, 0, 0x80000000) + read(bridges=1) +
    other(OTHER_BRIDGE, VERSION, ABOVE, 3) + read(bridges=1, view=JSON),
    # A line with codes no broker writes, lost and back, then the counts on.
    'line': clock() + line(0xFFFFFFFF, 200, 0, 9, 77, 3, 255, 2, 0, 1 << 63, 1, 0) + read() +
    broker(WRITTEN, 0, u32(0x7FFFFFFF)) + broker(BURST, 0, u32(0x80000000)) + read(elapsed=0, view=TOP),
    # A full table, then the broker's block started afresh under a reader.
    'full-table': clock() + b''.join(add(0x1000 + i, i) for i in range(256)) + read(view=TOP) + bytes([START]) +
    u64(5) + read(view=JSON),
}


def main():
    os.makedirs(CORPUS, exist_ok=True)
    for name, seed in SEEDS.items():
        with open(os.path.join(CORPUS, 'seed-' + name), 'wb') as out:
            out.write(seed)


if __name__ == '__main__':
    main()
