#!/usr/bin/env python3
"""Writes the hand-made inputs of the corpora of what users and other
processes hand the programs (line_options_corpus/, allow_list_corpus/ and
status_json_corpus/, each seed-*).

The line options and the --allow list are words, each ended by a zero byte:
the forms the README gives, their edges, and the refusals. The status seeds
hold snapshots whose names and counts a broker never writes: quotes,
backslashes, control bytes, bytes above 0x7F, a name filling its field with
no zero, counts far past the tables. The encoding of the status seeds is the
one status_json_fuzz.cpp decodes; keep the two in step. Run by hand after a
change to it:

    python3 tests/fuzz/make_input_seeds.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def words(*items):
    return b'\0'.join(item.encode('latin-1') for item in items)


LINE_OPTIONS = {
    'seed-readme-line': words('COM3', '9600', '--line=7E1', '--flow=rtscts', '--push'),
    'seed-each-option': words('--parity=EVEN', '--data-bits=7', '--stop-bits=2', '--flow=XonXoff',
                              '--dtr=on', '--rts=off', '--status'),
    'seed-five-bits-and-a-half': words('--data-bits=5', '--stop-bits=1.5', '--line=5m1.5'),
    'seed-half-with-eight': words('--line=8N1.5'),
    'seed-held-driven-line': words('--flow=ctsdtr', '--dtr=off', '--flow=dsrrts', '--rts=on'),
    'seed-malformed': words('--parity', '--parity=', '--line=9N1', '--line=8X1', '--line=8N', '--dtr=driver',
                            '--data-bits=08', '--stop-bits=1.50'),
    'seed-not-line-options': words('--Parity=none', '--push=1', '--', '-parity=odd', '--unknown', '--line7E1'),
    'seed-positionals': words('\\\\.\\COM12', ' \t-2147483649x', 'ignored', '--line=8S2'),
    'seed-rates': words('COM7', '+0115200'),
    'seed-rate-past-range': words('COM99', '99999999999999999999999'),
    'seed-port-names': words('C/7'),
    'seed-empty-words': words('', '', '--rts=on'),
}

ALLOW_LIST = {
    'seed-readme-blocks': words('192.168.1.0/24', '10.0.0.7', 'fd00::/8'),
    'seed-ipv6-forms': words('::1', '::', '2001:DB8:0:0:1::/80', '1:2:3:4:5:6:7:8', '1:2:3:4:5:6:7::',
                             '::2:3:4:5:6:7:8', 'a:b::c:d/128'),
    'seed-dotted-ends': words('::ffff:10.0.0.7', '0:0:0:0:0:0:1.2.3.4', '::1.2.3.4:5', '1.2.3.4::',
                              '1:2:3:4:5:6:7:1.2.3.4'),
    'seed-whole-spaces': words('0.0.0.0/0', '::/0', '255.255.255.255/32', 'fe80::/10', '10.0.0.0/9'),
    'seed-bits-after-prefix': words('192.168.1.5/24', '10.128.0.0/8', '::1/127', 'fd00::1/8'),
    'seed-refused': words('10.0.0.07', '10.0.0.256', '10..0.7', '::/129', '1::2::3', ':::', '[::1]',
                          'fe80::1%1', '10.0.0.0/08', '10.0.0.0/+8', '10.0.0.7/', '12345::', 'localhost'),
}

CLIENT_NAME = 32
ADDRESS = 56


def name(text, size):
    """A length byte and the bytes; a length of size or more fills the field."""
    return bytes([min(len(text), 255)]) + text[:size]


def head(flags, port=13, baud=9600, now_ms=1797514200000, offset_ms=3600000):
    day = 86400000
    return (bytes([flags]) + struct.pack('<IIiii', 288, 292, port, baud, 1234)
            + struct.pack('<II', now_ms & 0xffffffff, now_ms >> 32) + struct.pack('<I', offset_ms + day))


def line(parity=2, data_bits=7, stop_bits=0, flow=0, dtr=0, rts=0, up=1):
    return struct.pack('<I8B4xQII', 9600, parity, data_bits, stop_bits, flow, dtr, rts, 1, up,
                       1797514158000, 1, 1)


def counts(client_count):
    return struct.pack('<QQQQ8III', 1797513897000, 1234, 56, 1, *range(8), client_count, 0)


def client(program, tag=1, thread=300, state=0, registered=1797514110000):
    return struct.pack('<IIBB2xIQQQ', thread, thread - 4, tag, state, 0, registered, 12, 0) \
        + name(program, CLIENT_NAME)


def bridge(listening, connection_count, peers, thread=308):
    totals = struct.pack('<QQQQII', 1797514140000, 3, 1, 1, 0, connection_count)
    entries = b''.join(name(peer, ADDRESS) + struct.pack('<QQQQ', 1797514170000, 1234, 56, 7)
                       for peer in peers)
    return struct.pack('<I', thread) + name(listening, ADDRESS) + totals + bytes([len(peers)]) + entries


PUSH, STATUS, ANY_CLIENT_COUNT, ANY_CONNECTION_COUNT = 0x01, 0x02, 0x10, 0x20


def status(flags, clients, client_count=None, the_line=None, bridges=()):
    """At most 16 clients and 16 connections a bridge; any other count is
    read as it stands."""
    flags |= STATUS | len(bridges) << 2
    if client_count is not None:
        flags |= ANY_CLIENT_COUNT
    return (head(flags) + (the_line or line()) + counts(client_count or 0)
            + bytes([len(clients)]) + b''.join(clients) + b''.join(bridges))


HOSTILE_NAMES = [b'broker_cli.exe', b'say "hi"\\.exe', b'tab\there\nnew\x01\x1f\x7f.exe',
                 b'caf\xe9 \x80\xff\xc3\xa9.exe', b'x' * 40, b'cut\0after zero', b'', b'\\u0041\\',
                 b'</script>{"a":1}']

STATUS_JSON = {
    'seed-without-status': head(PUSH),
    'seed-hostile-program-names': status(PUSH, [client(n, tag=i) for i, n in enumerate(HOSTILE_NAMES)]),
    'seed-count-past-the-table': status(0, [client(b'a.exe'), client(b'b' * 32)], client_count=0xffffffff),
    'seed-codes-without-names': status(0, [client(b'c.exe', state=0xff)],
                                       the_line=line(parity=200, data_bits=0, stop_bits=9, flow=77, dtr=3,
                                                     rts=255, up=7)),
    'seed-hostile-peers': status(ANY_CONNECTION_COUNT, [client(b'broker_bridge.exe')], bridges=[
        bridge(b'127.0.0.1:2217', 1, [b'127.0.0.1:50123']),
        bridge(b'[::1]:2217' + b'\xff' * 60, 1000, [b'"\\\x00', b'\x1b[2J' + b'p' * 60, b'\xc0\xaf']),
        bridge(b'', 0xffffffff, []),
    ]),
    'seed-times-far-off': status(0, [client(b'old.exe', registered=1), client(b'late.exe', registered=2**63),
                                     client(b'last.exe', registered=2**64 - 1)]),
}


def write(folder, seeds):
    path = os.path.join(HERE, folder)
    os.makedirs(path, exist_ok=True)
    for seed_name, seed_bytes in seeds.items():
        with open(os.path.join(path, seed_name), 'wb') as seed:
            seed.write(seed_bytes)


if __name__ == '__main__':
    write('line_options_corpus', LINE_OPTIONS)
    write('allow_list_corpus', ALLOW_LIST)
    write('status_json_corpus', STATUS_JSON)
