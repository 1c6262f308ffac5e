#!/usr/bin/env python3
"""Writes the hand-made inputs of the telnet fuzz corpus (telnet_corpus/seed-*).

Each seed walks the bridge's telnet session into one situation that random
mutation reaches only slowly: pyserial's client opening a port, every COM
port command and SET-CONTROL value, a command cut at every byte, a
subnegotiation past the limit or never ended, raw bytes that stop inside a
command, a terminal program's option requests. The encoding is the one
telnet_fuzz.cpp decodes; keep the two in step. Run by hand after a change to
the encoding:

    python3 tests/fuzz/make_telnet_seeds.py
"""
import os
import struct

CORPUS = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'telnet_corpus')

WILL, WONT, DO, DONT = 0, 1, 2, 3  # as the decoder numbers the verbs
BINARY, ECHO, SGA, COM_PORT = 0, 1, 3, 44


def settings(baud, data_bits, parity, stop_bits):
    return bytes([1]) + struct.pack('>I', baud) + bytes([data_bits, parity, stop_bits])


DEFAULT = bytes([0])


def data(payload):
    return b''.join(bytes([0, len(chunk)]) + chunk
                    for chunk in (payload[i:i + 255] for i in range(0, len(payload), 255)))


def neg(verb, option):
    return bytes([1, verb, option])


def com_port(command, value=b''):
    return bytes([2, command, len(value)]) + value  # value shorter than 16


def sub(option, body):
    return bytes([3, option, len(body)]) + body


def command(index):
    return bytes([4, index])  # 240 + index % 10


def raw(payload):
    return bytes([5, len(payload)]) + payload  # shorter than 32


CUT = bytes([6])


def long_sub(option, extra, fill):
    return bytes([7, option, extra, fill])  # limit - 8 + 4 * extra bytes


def cut_short_sub(option, body, then_do):
    return bytes([8, option, len(body)]) + body + bytes([then_do])  # body shorter than 16


def cut_everywhere(payload_steps):
    """A cut before every step: each command arrives in a chunk of its own."""
    return b''.join(CUT + step for step in payload_steps)


PYSERIAL_OPEN = (neg(DO, ECHO) + neg(WILL, SGA) + neg(DO, SGA) + neg(DO, COM_PORT)
                 + neg(WILL, COM_PORT) + CUT + neg(DO, BINARY) + neg(WILL, BINARY) + CUT
                 + com_port(1, struct.pack('>I', 115200)) + com_port(2, b'\x08')
                 + com_port(3, b'\x01') + com_port(4, b'\x01') + CUT + com_port(5, b'\x01')
                 + com_port(5, b'\x08') + com_port(5, b'\x0b') + com_port(12, b'\x01')
                 + com_port(12, b'\x02') + com_port(7))

SEEDS = {
    'seed-pyserial-open': DEFAULT + PYSERIAL_OPEN + data(bytes(range(256)) * 2),
    'seed-pyserial-other-baud': DEFAULT + PYSERIAL_OPEN.replace(
        struct.pack('>I', 115200), struct.pack('>I', 9600)) + com_port(5, b'\x05'),
    'seed-other-line': settings(0x01FF00FF, 7, 3, 2) + com_port(1, b'\0\0\0\0')
    + com_port(2, b'\0') + com_port(3, b'\0') + com_port(4, b'\0') + com_port(1, b'\xff' * 4),
    'seed-every-command': DEFAULT + b''.join(
        com_port(c, v) for c in range(0, 13) for v in (b'', b'\0', b'\x01', b'\x03', b'\xff'))
    + com_port(50, b'\x01') + com_port(101, b'\0\0\x25\x80') + com_port(255, b'\xff'),
    'seed-every-control': DEFAULT + b''.join(com_port(5, bytes([v])) for v in range(22)),
    'seed-signatures': DEFAULT + com_port(0) + com_port(0, b'client \xff\x01 1.0'),
    'seed-masks': DEFAULT + com_port(11, b'\x10') + com_port(7) + com_port(10, b'\xff')
    + com_port(6) + neg(WILL, COM_PORT),
    'seed-purges': DEFAULT + com_port(12, b'\x01') + com_port(12, b'\x02') + com_port(12, b'\x03')
    + com_port(12, b'\x04') + com_port(12),
    'seed-cut-everywhere': DEFAULT + cut_everywhere(
        [data(b'a\xffb'), neg(DO, 24), com_port(1, b'\0\0\xff\xff'), command(1), data(b'\xff'),
         sub(24, b'\0xterm'), neg(WILL, COM_PORT)]),
    'seed-long-subnegotiation': DEFAULT + data(b'before') + long_sub(COM_PORT, 0, 0x41)
    + long_sub(COM_PORT, 2, 0x41) + long_sub(COM_PORT, 3, 0xFF) + data(b'after'),
    'seed-broken-subnegotiation': DEFAULT + data(b'a') + raw(b'\xff\xfa\x2c\x01\x00')
    + neg(WILL, 31) + data(b'b') + raw(b'\xff\xfa\x2c\x02') + com_port(2, b'\0')
    + raw(b'\xff\xfa\xff\xf0') + raw(b'\xff\xfa') + CUT + raw(b'\xff\xf0') + data(b'c'),
    'seed-cut-short': DEFAULT + data(b'a') + cut_short_sub(COM_PORT, b'\x01\x00\x00', 24)
    + data(b'b') + cut_short_sub(24, b'', 24) + cut_short_sub(COM_PORT, b'\xff\xff', 0)
    + CUT + data(b'c'),
    'seed-cut-commands': DEFAULT + raw(b'\xff') + CUT + raw(b'\xfd') + CUT + raw(b'\x18')
    + raw(b'\xff') + CUT + raw(b'\xff') + raw(b'\xff\xfa\x2c') + CUT + raw(b'\x01\x00\x00')
    + CUT + raw(b'\xff') + CUT + raw(b'\xf0') + raw(b'\xff\x41z'),
    'seed-raw-ending-in-command': DEFAULT + data(b'x') + raw(b'\xff\xfb'),
    'seed-terminal-program': DEFAULT + neg(WILL, 31) + neg(WILL, 32) + neg(WILL, 24)
    + neg(WILL, 39) + neg(DO, 5) + neg(WILL, 35) + sub(31, b'\0\x50\0\x18') + neg(DO, ECHO)
    + neg(DO, SGA) + neg(WILL, SGA) + neg(WONT, BINARY) + neg(DONT, BINARY) + data(b'ls\r\0')
    + command(3) + command(4) + command(6) + neg(DO, 6) + command(1) + command(0),
    'seed-switch-off-and-on': DEFAULT + neg(DO, BINARY) + neg(DONT, BINARY) + neg(DONT, BINARY)
    + neg(DO, BINARY) + neg(WONT, COM_PORT) + neg(WILL, COM_PORT) + neg(DONT, ECHO)
    + neg(DO, ECHO) + neg(WILL, ECHO) + neg(DO, 255) + neg(WILL, 255),
}

if __name__ == '__main__':
    os.makedirs(CORPUS, exist_ok=True)
    for name, seed_bytes in SEEDS.items():
        with open(os.path.join(CORPUS, name), 'wb') as seed:
            seed.write(seed_bytes)
