#!/usr/bin/python3
"""broker_bridge end to end.

The broker and the bridge run under wine, started through tools/wine-run; the
bridge's clients are real Linux programs on 127.0.0.1 (pyserial's RFC 2217
client, socat, plain sockets), and the device is played at the far end of a
virtual line (BUILD/lines/comN.dev). Every wait is for an event (a line in a
log, bytes that arrive, a process that ends) with a generous limit, and every
process the test starts is stopped by its PID.

    bridge_e2e_test.py --build BUILD --source SOURCE --push-line N --tick-line M [unittest options]

Needs /usr/bin/python3 with python3-serial, and socat.
"""
import argparse
import os
import re
import signal
import socket
import subprocess
import sys
import threading
import unittest
import warnings

import serial  # python3-serial

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
from wine_e2e import (WAIT_S, CliBroker, Device, Tree, WineProgram, read_exactly,  # noqa: E402
                      stop_process, until)

BAUD = 115200
LOOPBACK = '127.0.0.1'
RING_SIZE = 409600  # the broker's receive ring

TREE = None


def every_byte(times=1):
    return bytes(range(256)) * times


def pattern(size, seed):
    """size bytes that no shift of another seed's pattern matches."""
    return bytes((i * 7 + seed + (i >> 8)) & 0xFF for i in range(size))


class Bridge(WineProgram):
    def __init__(self, name, broker, options, host=LOOPBACK):
        # Any free port unless the options name one (the last --listen counts).
        self.host = host
        super().__init__(TREE, name, 'broker_bridge.exe',
                         ['--broker', broker.thread, '--listen', host + ':0'] + list(options))

    def port(self):
        return int(self.wait_for_output(r'listening on %s:(\d+)' % re.escape(self.host)).group(1))

    def connect(self, receive_buffer=None, source=None):
        """A client (from the loopback address source if given), once the
        bridge has logged its connection; the socket and its address as the
        log names it."""
        client = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        if receive_buffer is not None:
            client.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
        if source is not None:
            client.bind((source, 0))
        port = self.port()
        try:
            client.connect((self.host, port))
        except OSError as error:
            client.close()
            # Seen once under load: refused after the bridge said it listened.
            state = self.process.poll()
            raise AssertionError('connecting to %s:%d: %s; the bridge %s; %s' % (
                self.host, port, error, 'runs' if state is None else 'ended with %d' % state, self.describe()))
        client.settimeout(WAIT_S)
        address = '%s:%d' % client.getsockname()
        self.wait_for_output(re.escape(address) + r' connected')
        return client, address


def receive_exactly(client, count):
    got = bytearray()
    while len(got) < count:
        chunk = client.recv(min(65536, count - len(got)))
        if not chunk:
            raise AssertionError('the connection ended after %d of %d bytes' % (len(got), count))
        got += chunk
    return bytes(got)


def receive_until_closed(client):
    """Everything until the peer closes (or resets) the connection."""
    got = bytearray()
    while True:
        try:
            chunk = client.recv(65536)
        except ConnectionResetError:
            return bytes(got)
        if not chunk:
            return bytes(got)
        got += chunk


class BridgeTestCase(unittest.TestCase):
    LINE = None
    PUSH = None
    BROKER_OPTIONS = ()  # broker_cli start's line options

    def setUp(self):
        # pyserial 3.5 uses threading calls that Python 3.11 calls deprecated.
        warnings.filterwarnings('ignore', category=DeprecationWarning, module=r'serial\.')
        self.device = Device(TREE, self.LINE)
        self.addCleanup(lambda: self.device.close())  # the device as it is then
        self.broker = CliBroker(TREE, self.id().split('.')[-1] + '.broker', self.LINE,
                                ([] if self.PUSH else ['--no-push']) + list(self.BROKER_OPTIONS), BAUD)
        self.addCleanup(self.broker.stop)
        self.bridges = []

    def tearDown(self):
        # The broker first: a bridge ends by itself when its broker ends,
        # and one killed while registered would stay in the broker's table.
        self.broker.stop()
        for bridge in self.bridges:
            try:
                bridge.wait(timeout=10)
            except AssertionError:
                bridge.stop()

    def start_bridge(self, *options, name='bridge', host=LOOPBACK):
        bridge = Bridge(self.id().split('.')[-1] + '.' + name, self.broker, options, host)
        self.bridges.append(bridge)
        return bridge

    def connect(self, bridge, receive_buffer=None, source=None):
        client, address = bridge.connect(receive_buffer, source)
        self.addCleanup(client.close)
        return client, address

    def closed_line(self, bridge, address, why):
        return bridge.wait_for_output(re.escape(address) + ' closed' + why +
                                      r'; (\d+) bytes? to it, (\d+) bytes? from it')

    def connect_pyserial(self, bridge, url_options='', **settings):
        settings.setdefault('baudrate', BAUD)
        return serial.serial_for_url('rfc2217://%s:%d%s' % (LOOPBACK, bridge.port(), url_options),
                                     timeout=WAIT_S, **settings)


class Rfc2217Tests:
    """pyserial's RFC 2217 client, against either kind of broker."""

    def test_pyserial_carries_every_byte_value_both_ways(self):
        bridge = self.start_bridge()
        port = self.connect_pyserial(bridge)
        address = bridge.wait_for_output(r'(127\.0\.0\.1:\d+) connected').group(1)
        try:
            # 0xFF above all: doubled on the wire, once at the port.
            port.write(every_byte(2))
            self.assertEqual(every_byte(2), self.device.read(512))
            self.device.write(every_byte(2))
            self.assertEqual(every_byte(2), port.read(512))
        finally:
            port.close()
        self.closed_line(bridge, address, ' by the peer')

    def test_pyserial_asking_for_another_baud_rate_is_refused_and_the_log_says_why(self):
        bridge = self.start_bridge()
        # pyserial tells it with a ValueError.
        with self.assertRaisesRegex(ValueError, "remote rejected value for option 'baudrate'"):
            self.connect_pyserial(bridge, baudrate=9600)
        bridge.wait_for_output(r'127\.0\.0\.1:\d+: peer asked for 9600 baud; the port keeps 115200 baud')
        # The bridge serves on: a client that asks for what the port has is served.
        port = self.connect_pyserial(bridge)
        try:
            self.device.write(b'after')
            self.assertEqual(b'after', port.read(5))
        finally:
            port.close()


class PushBrokerTest(Rfc2217Tests, BridgeTestCase):
    PUSH = True

    def test_socat_in_raw_mode_carries_every_byte_both_ways_and_the_log_counts_them(self):
        bridge = self.start_bridge('--raw')
        socat = subprocess.Popen(['socat', '-t', '5', '-', 'TCP:%s:%d' % (LOOPBACK, bridge.port())],
                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.addCleanup(stop_process, socat)
        address = bridge.wait_for_output(r'(127\.0\.0\.1:\d+) connected').group(1)

        self.device.write(every_byte())
        self.assertEqual(every_byte(), read_exactly(socat.stdout.fileno(), 256, 'socat'))
        socat.stdin.write(every_byte(2))
        socat.stdin.flush()
        self.assertEqual(every_byte(2), self.device.read(512))

        socat.stdin.close()  # socat ends its side, and then itself
        self.assertEqual(0, socat.wait(WAIT_S))
        counts = self.closed_line(bridge, address, ' by the peer')
        self.assertEqual(('256', '512'), counts.groups())
        self.assertNotIn('\n_\n', '\n' + self.broker.log(), 'a push broker was ticked')
        # The bridge stays registered: the broker, which would end with its
        # last client, serves the next connection.
        client, _ = self.connect(bridge)
        self.device.write(b'next')
        self.assertEqual(b'next', receive_exactly(client, 4))

    def test_two_clients_both_get_every_byte_and_each_ones_bytes_reach_the_port_whole(self):
        bridge = self.start_bridge('--raw')
        first, _ = self.connect(bridge)
        second, _ = self.connect(bridge)
        stream = pattern(256 * 1024, 0)
        received = {}

        def receive(name, client):
            received[name] = receive_exactly(client, len(stream))
        readers = [threading.Thread(target=receive, args=(name, client))
                   for name, client in (('first', first), ('second', second))]
        for reader in readers:
            reader.start()
        self.device.write(stream)
        for reader in readers:
            reader.join(WAIT_S)
        self.assertEqual(stream, received.get('first'))
        self.assertEqual(stream, received.get('second'))

        # Sent at once, each in its own half of the byte values: every
        # request to the broker carries one client's bytes, so each
        # client's bytes come out in their order, none lost.
        low = bytes(i % 128 for i in range(40000))
        high = bytes(128 + i % 128 for i in range(40000))
        senders = [threading.Thread(target=client.sendall, args=(data,))
                   for client, data in ((first, low), (second, high))]
        for sender in senders:
            sender.start()
        arrived = self.device.read(len(low) + len(high))
        for sender in senders:
            sender.join(WAIT_S)
        self.assertEqual(low, bytes(b for b in arrived if b < 128))
        self.assertEqual(high, bytes(b for b in arrived if b >= 128))

    def test_four_clients_sending_at_once_reach_the_port_in_order_and_what_fails_is_counted_against_each(self):
        # A broker without status cannot say that its line has gone: what the
        # line refuses is sent again for --hold, and only then counted.
        bridge = self.start_bridge('--raw', '--hold', '1000')
        clients = [self.connect(bridge) for _ in range(4)]

        def send_at_once(streams):
            senders = [threading.Thread(target=client.sendall, args=(data,))
                       for (client, _), data in zip(clients, streams)]
            for sender in senders:
                sender.start()
            return senders

        # Each client's bytes in a quarter of the byte values, and in the
        # rest a count that no shift, repeat or skip of its stream keeps: its
        # bytes come out whole and in their order while the broker writes one
        # request as the bridge reads the next, whoever's it is.
        streams = [bytes(64 * k + (i + i // 64) % 64 for i in range(60000)) for k in range(4)]
        senders = send_at_once(streams)
        arrived = self.device.read(sum(len(stream) for stream in streams))
        for sender in senders:
            sender.join(WAIT_S)
        for k, stream in enumerate(streams):
            self.assertEqual(stream, bytes(b for b in arrived if b // 64 == k), 'client %d' % k)

        # With the line gone every send fails, the one the broker answers
        # while the bridge reads on too: each client is told off for exactly
        # the bytes it sent, no more and none of another's, once the hold
        # has passed.
        self.addCleanup(restore_line, self.LINE)
        self.device.close()
        TREE.virtual_line('stop', self.LINE)
        sizes = [5000, 7001, 9002, 11003]
        senders = send_at_once([stream[:size] for stream, size in zip(streams, sizes)])

        def unsent(address):
            return sum(int(count) for count in re.findall(
                ' ' + re.escape(address) + r': (\d+) bytes? it sent did not reach the port: '
                r'[^\n]*; given up after 1000 ms \(--hold\)\r?\n', bridge.output()))
        for (_, address), size in zip(clients, sizes):
            until(lambda: unsent(address) >= size, '%d bytes of %s counted as unsent' % (size, address))
            self.assertEqual(size, unsent(address), address)
        for sender in senders:
            sender.join(WAIT_S)

        # Back, the line takes every byte again, once.
        TREE.virtual_line('start', self.LINE)
        self.device = Device(TREE, self.LINE)
        self.device.write(b'back')
        self.assertEqual(b'back', receive_exactly(clients[0][0], 4))
        clients[0][0].sendall(streams[0])
        self.assertEqual(streams[0], self.device.read(len(streams[0])))
        self.assertEqual(sizes, [unsent(address) for _, address in clients])

    def test_a_device_that_stops_reading_loses_no_byte_of_a_raw_or_an_rfc2217_client(self):
        raw_bridge = self.start_bridge('--raw', name='raw')
        telnet_bridge = self.start_bridge('--tag', '218', name='telnet')
        raw, _ = self.connect(raw_bridge)
        port = self.connect_pyserial(telnet_bridge)
        self.addCleanup(port.close)
        # Each client's bytes in its own half of the byte values (0xFF, doubled
        # on the wire, among the telnet client's), and in the rest a count
        # that no shift, repeat or skip of its stream keeps.
        size = 256 * 1024
        streams = [bytes(128 * k + (i + i // 128) % 128 for i in range(size)) for k in range(2)]
        senders = [threading.Thread(target=raw.sendall, args=(streams[0],)),
                   threading.Thread(target=port.write, args=(streams[1],))]
        for sender in senders:
            sender.start()

        # The device reads nothing until the broker has given up a write of
        # each bridge's bytes part-way, its bound passed: what it did not
        # write goes again, not lost.
        def timed_out(tag):
            thread = re.search(r'Register: CLIENT=([0-9A-F]+),%X\r?\n' % tag, self.broker.log()).group(1)
            return re.search(r'Send: CLIENT=%s,[0-9A-F]+\r?\nWrite timed out' % thread, self.broker.log())
        until(lambda: timed_out(217) and timed_out(218), "a write of each bridge's bytes to time out")
        # Held bytes hold up neither bridge: each serves its client still.
        self.device.write(b'served')
        self.assertEqual(b'served', receive_exactly(raw, 6))
        self.assertEqual(b'served', port.read(6))

        arrived = self.device.read(2 * size)
        for sender in senders:
            sender.join(WAIT_S)
        for k, stream in enumerate(streams):
            self.assertEqual(stream, bytes(b for b in arrived if b // 128 == k), 'client %d' % k)
        for bridge in (raw_bridge, telnet_bridge):
            self.assertNotIn('did not reach the port', bridge.output())

    def test_a_client_that_sends_and_hangs_up_at_once_has_every_byte_delivered(self):
        bridge = self.start_bridge('--raw')
        client, address = self.connect(bridge)
        # Many reads' worth, all sent and ended before the bridge has read
        # much: every byte reaches the port before the connection counts as
        # closed.
        sent = pattern(200 * 1024, 2)
        client.sendall(sent)
        client.close()
        self.assertEqual(sent, self.device.read(len(sent)))
        counts = self.closed_line(bridge, address, ' by the peer')
        self.assertEqual(str(len(sent)), counts.group(2))

    def test_a_client_that_never_reads_is_closed_and_the_other_keeps_its_whole_stream(self):
        bridge = self.start_bridge('--raw', '--backlog', '65536')
        stalled, stalled_address = self.connect(bridge, receive_buffer=4096)
        reader, _ = self.connect(bridge)
        received = bytearray()
        done = threading.Event()

        def receive():
            while not done.is_set() or len(received) < sent[0]:
                chunk = reader.recv(65536)
                if not chunk:
                    return
                received.extend(chunk)
        sent = [0]
        reading = threading.Thread(target=receive)
        reading.start()
        # Bytes go out until the bridge gives up on the stalled client: its
        # backlog fills only once the sockets' own buffers are full. The
        # device keeps at most a backlog's worth ahead of the reader, so that
        # a reader held up on a loaded machine never falls behind itself.
        closed = re.escape(stalled_address) + r' closed: it fell more than its backlog \(65536 bytes\) ' \
            r'behind and missed the (\d+) bytes it was owed'
        chunk = pattern(16 * 1024, 1)
        while not re.search(closed, bridge.output()):
            self.assertLess(sent[0], 256 * 1024 * 1024, 'the stalled client was never closed; '
                            + bridge.describe())
            until(lambda: sent[0] - len(received) <= 65536 - len(chunk) or not reading.is_alive(),
                  'the reader to keep up')
            self.device.write(chunk)
            sent[0] += len(chunk)
        done.set()
        reading.join(WAIT_S)
        self.assertFalse(reading.is_alive())
        self.assertEqual(sent[0], len(received))
        self.assertEqual(chunk * (sent[0] // len(chunk)), bytes(received))
        missed = int(re.search(closed, bridge.output()).group(1))
        self.assertGreater(missed, 65536 - len(chunk))
        # The stalled client finds its connection closed once it reads.
        receive_until_closed(stalled)

    def test_bytes_lost_while_the_bridge_was_a_ring_behind_are_logged_and_the_rest_delivered(self):
        bridge = self.start_bridge('--raw')
        client, _ = self.connect(bridge)
        # The bridge stands still while the broker reads more than its ring
        # holds and announces every burst.
        sent = pattern(RING_SIZE + 200 * 1024, 3)
        os.kill(bridge.process.pid, signal.SIGSTOP)
        try:
            self.device.write(sent)
            until(lambda: sum(int(n) for n in re.findall(r'Read: (\d+) Bytes', self.broker.log())) == len(sent),
                  'the broker to read every byte')
        finally:
            os.kill(bridge.process.pid, signal.SIGCONT)
        overrun = r'overrun: (\d+) bytes the port received \(in \d+ bursts?\) were lost before the bridge took them'
        client.setblocking(False)
        received = bytearray()

        def lost():
            return sum(int(n) for n in re.findall(overrun, bridge.output()))

        def all_told():
            try:
                received.extend(client.recv(65536))
            except BlockingIOError:
                pass
            return len(received) + lost() >= len(sent)
        until(all_told, 'every byte received or told lost')
        self.assertGreaterEqual(lost(), len(sent) - RING_SIZE)
        # Only whole bursts and the front of one are lost: the rest comes, in order.
        self.assertEqual(sent[lost():], bytes(received))

    def test_a_connection_beyond_max_clients_is_closed_as_it_comes(self):
        bridge = self.start_bridge('--raw', '--max-clients', '1')
        served, _ = self.connect(bridge)
        refused = socket.create_connection((LOOPBACK, bridge.port()), timeout=WAIT_S)
        self.addCleanup(refused.close)
        refused_address = '%s:%d' % refused.getsockname()
        self.assertEqual(b'', receive_until_closed(refused))
        bridge.wait_for_output(re.escape(refused_address) +
                               ' refused: 1 connection open, as many as --max-clients allows')
        # The one served is served still.
        self.device.write(b'still here')
        self.assertEqual(b'still here', receive_exactly(served, 10))

    def test_with_allow_a_client_from_another_address_is_closed_unanswered_and_unread(self):
        # Telnet, so that a client served is owed its opening at once, and
        # one place, which the client refused must not be refused for.
        bridge = self.start_bridge('--allow', '127.0.0.3', '--max-clients', '1', host='127.0.0.2')
        bridge.wait_for_output(r'listening on 127\.0\.0\.2:\d+ \(telnet with RFC 2217, at most 1 client, '
                               r'only from 127\.0\.0\.3\)')
        served, _ = self.connect(bridge, source='127.0.0.3')
        self.assertEqual(b'\xff', receive_exactly(served, 1), 'no telnet opening (IAC) for the client served')

        stranger = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.addCleanup(stranger.close)
        stranger.bind(('127.0.0.4', 0))
        stranger.connect((bridge.host, bridge.port()))
        stranger.settimeout(WAIT_S)
        stranger_address = '%s:%d' % stranger.getsockname()
        try:
            stranger.sendall(b'stranger')  # for the device, were it read
        except ConnectionError:
            pass  # refused already
        self.assertEqual(b'', receive_until_closed(stranger))
        bridge.wait_for_output(re.escape(stranger_address) + ' refused: not an address --allow lets in\r?\n')
        self.assertNotIn(stranger_address + ' connected', bridge.output())
        self.assertNotIn('--max-clients allows', bridge.output())

        # The client served is served still, and what the device gets first
        # is its bytes, none of the stranger's.
        served.sendall(b'ok')
        self.assertEqual(b'ok', self.device.read(2))

    def test_a_taken_tag_ends_a_second_bridge_with_status_3_and_the_first_serves_on(self):
        first = self.start_bridge('--raw', '--tag', '40')
        client, _ = self.connect(first)
        second = self.start_bridge('--raw', '--tag', '40', name='second')
        self.assertEqual(3, second.wait())
        self.assertIn('broker_bridge: tag 40 is taken by another client that is still running',
                      second.errors())
        self.device.write(b'ping')
        self.assertEqual(b'ping', receive_exactly(client, 4))

    def test_an_address_in_use_ends_a_second_bridge_with_status_8_before_it_registers(self):
        first = self.start_bridge('--raw')
        taken = '%s:%d' % (LOOPBACK, first.port())
        second = self.start_bridge('--listen', taken, '--tag', '41', name='second')
        self.assertEqual(8, second.wait())
        self.assertIn('broker_bridge: cannot listen on ' + taken, second.errors())
        self.assertEqual(1, self.broker.log().count('Register:'))

    def test_the_broker_ending_closes_every_connection_and_ends_the_bridge_with_status_2(self):
        bridge = self.start_bridge()  # telnet: a connection owes nothing to the broker's end
        clients = [self.connect(bridge), self.connect(bridge)]
        self.assertTrue(self.broker.quit(), 'the broker did not quit')
        self.assertEqual(2, bridge.wait())
        self.assertIn('broker_bridge: the broker has ended', bridge.errors())
        for client, address in clients:
            receive_until_closed(client)
            self.closed_line(bridge, address, ': the broker has ended')


class TickBrokerTest(Rfc2217Tests, BridgeTestCase):
    PUSH = False

    def test_a_broker_that_reads_only_when_ticked_is_ticked_while_clients_wait(self):
        bridge = self.start_bridge('--raw', '--tick', '20')
        client, _ = self.connect(bridge)
        self.device.write(every_byte(4))
        self.assertEqual(every_byte(4), receive_exactly(client, 1024))
        client.sendall(every_byte())
        self.assertEqual(every_byte(), self.device.read(256))
        self.assertIn('\n_\n', '\n' + self.broker.log())


class LineBrokerTest(BridgeTestCase):
    """A push broker started with line settings: the bridge tells pyserial
    the line the broker publishes, and that it went away and came back. The
    broker publishes what its port holds: a pty under wine keeps of 7E1 only
    8 data bits and no parity."""
    PUSH = True
    BROKER_OPTIONS = ('--line=7E1', '--flow=rtscts', '--dtr=off')
    # What pyserial must ask for to be told it has it.
    MATCHING = {'rtscts': True}

    def setUp(self):
        # A line of its own for each broker: under wine, a pty that an earlier
        # broker with parity left with input parity checks on refuses the
        # next broker's parity (its start fails with "Line settings refused").
        TREE.virtual_line('start', self.LINE)
        super().setUp()

    def test_pyserial_asking_for_the_line_is_told_it_has_it(self):
        bridge = self.start_bridge()
        bridge.wait_for_output(r"the broker's line: 115200 8N1, flow rtscts, DTR off, RTS driver, up")
        # dsrdtr leaves DTR alone at open, where pyserial would raise it.
        opens = [
            ('the line and DTR left alone', '', dict(self.MATCHING, dsrdtr=True), None),
            ('the line and DTR off before open', '', self.MATCHING, False),
            ('the framing, the control answers not looked at', '?ign_set_control', {}, None),
        ]
        for name, url_options, settings, dtr in opens:
            with self.subTest(name):
                port = self.connect_pyserial(bridge, url_options, do_not_open=True, **settings)
                if dtr is not None:
                    port.dtr = dtr
                port.open()
                try:
                    self.assertTrue(port.cts and port.dsr)  # the line is up
                    self.device.write(b'7E1')
                    self.assertEqual(b'7E1', port.read(3))
                finally:
                    port.close()
        # Only the client that did not look at the control answers asked for
        # what the line does not have.
        self.assertEqual(['no flow control; the port keeps hardware flow control',
                          'DTR on; the port keeps DTR off'],
                         re.findall(r'peer asked for ([^:]*):', bridge.output()))

    def test_pyserial_asking_for_another_line_is_refused_with_the_lines_values(self):
        bridge = self.start_bridge()
        # pyserial fails on the first answer that differs; the bridge answers,
        # and notes, every setting asked for all the same.
        refusals = [
            # What the broker asked for, and the port did not take.
            ({'bytesize': 7, 'parity': serial.PARITY_EVEN}, 'datasize',
             ['7 data bits; the port keeps 8 data bits', 'even parity; the port keeps no parity']),
            ({}, 'control', ['no flow control; the port keeps hardware flow control']),
            ({'xonxoff': True}, 'control', ['XON/XOFF flow control; the port keeps hardware flow control']),
            (self.MATCHING, 'control', ['DTR on; the port keeps DTR off']),
        ]
        for settings, option, notes in refusals:
            with self.subTest(notes[0]):
                with self.assertRaisesRegex(ValueError, "remote rejected value for option '%s'" % option):
                    self.connect_pyserial(bridge, **settings)
                for note in notes:
                    bridge.wait_for_output(r'127\.0\.0\.1:\d+: peer asked for ' + re.escape(note))

    def test_clients_are_told_dsr_and_cts_off_while_the_line_is_down(self):
        bridge = self.start_bridge()
        port = self.connect_pyserial(bridge, dsrdtr=True, **self.MATCHING)
        self.addCleanup(port.close)
        self.assertTrue(port.cts and port.dsr)
        # The fixture's line is back for the next test whatever happens here.
        self.addCleanup(restore_line, self.LINE)
        self.device.close()
        TREE.virtual_line('stop', self.LINE)
        until(lambda: not port.cts and not port.dsr, 'pyserial to see CTS and DSR off')
        bridge.wait_for_output("the broker's line is down: RFC 2217 clients are told DSR and CTS off")

        TREE.virtual_line('start', self.LINE)
        self.device = Device(TREE, self.LINE)
        until(lambda: port.cts and port.dsr, 'pyserial to see CTS and DSR on again')
        bridge.wait_for_output("the broker's line is back: RFC 2217 clients are told DSR and CTS on")
        self.device.write(b'back')
        self.assertEqual(b'back', port.read(4))


def restore_line(line):
    if not os.path.exists(TREE.port_end(line) + '.dev'):
        TREE.virtual_line('start', line)


def main():
    global TREE
    parser = argparse.ArgumentParser()
    parser.add_argument('--build', required=True)
    parser.add_argument('--source', required=True)
    parser.add_argument('--push-line', type=int, required=True)
    parser.add_argument('--tick-line', type=int, required=True)
    args, rest = parser.parse_known_args()
    TREE = Tree(args.build, args.source, 'bridge_e2e_logs')
    PushBrokerTest.LINE = args.push_line
    LineBrokerTest.LINE = args.push_line
    TickBrokerTest.LINE = args.tick_line
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == '__main__':
    main()
