#!/usr/bin/python3
"""broker_cli status and top end to end, as a script and a person see them.

A broker with --status on a virtual line, clients that are broker_cli's own
commands, a device played at the line's far end: status --json is parsed and
its counts compared with what happened; top runs under wine in a tmux pane and
what it draws is read back from the pane. Every wait is for an event (output,
bytes, a frame) with a generous limit, and every process the test starts is
stopped by its PID (the tmux server is the test's own, on its own socket).

    cli_status_e2e_test.py --build BUILD --source SOURCE --status-line N --plain-line M
                           --top-line K [unittest options]

Needs tmux and socat.
"""
import argparse
import json
import os
import re
import socket
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
from wine_e2e import WAIT_S, CliBroker, Device, Tree, WineProgram, stop_process, until  # noqa: E402

BAUD = 115200
REQUEST_KINDS = ('query', 'register', 'unregister', 'send', 'quit', 'tick', 'capabilities', 'other')

STATUS_LINE = None
PLAIN_LINE = None
TOP_LINE = None
TREE = None


class Cli(WineProgram):
    """broker_cli on the test's broker."""

    def __init__(self, name, broker, *args):
        super().__init__(TREE, name, 'broker_cli.exe', ['--broker', broker.thread] + list(args))

    def finish(self):
        """Its standard output, once it has ended with 0."""
        status = self.wait()
        if status != 0:
            raise AssertionError('%s ended with %d; %s' % (self.name, status, self.describe()))
        return self.output()


class StatusTestCase(unittest.TestCase):
    """Each test has a broker of its own; what it starts beside it stops at
    the end, the broker first, so that a client killed while registered
    leaves no one waiting."""

    def start_broker(self, line, *options):
        self.line = line
        self.device = Device(TREE, line)
        self.addCleanup(self.device.close)
        self.broker = CliBroker(TREE, self.id().split('.')[-1] + '.broker', line, options, BAUD)
        self.addCleanup(self.stop_programs)
        self.programs = []

    def stop_programs(self):
        self.broker.stop()
        for program in self.programs:
            stop_process(program.process)

    def run_cli(self, name, *args):
        cli = Cli(self.id().split('.')[-1] + '.' + name, self.broker, *args)
        self.programs.append(cli)
        return cli

    def status_json(self, name):
        return json.loads(self.run_cli(name, 'status', '--json').finish())

    def monitor(self, tag):
        monitor = self.run_cli('monitor%d' % tag, 'monitor', str(tag), 'text')
        monitor.wait_for_output('monitoring the broker on port %d as tag %d' % (self.line, tag))
        return monitor


def bursts_shown(monitor):
    """The sizes of the bursts a text monitor has printed, one line each."""
    return [int(size) for size in re.findall(r'\[ring \d+, (\d+) bytes?\]', monitor.output())]


class StatusTest(StatusTestCase):
    def test_status_json_counts_what_happened_and_names_every_client_and_connection(self):
        self.start_broker(STATUS_LINE, '--status')
        before = self.status_json('before')
        self.assertTrue(before['broker']['status'])
        self.assertEqual([], before['clients'])
        self.assertEqual([], before['bridges'])
        self.assertEqual({'baud_rate': BAUD, 'data_bits': 8, 'parity': 'none', 'stop_bits': '1', 'flow': 'none',
                          'dtr': 'driver', 'rts': 'driver', 'up': True, 'times_lost': 0, 'times_back': 0},
                         {key: value for key, value in before['line'].items() if key != 'changed_at_ms'})

        # Two clients, a burst from the device that both show, a send.
        monitors = [self.monitor(1), self.monitor(2)]
        burst = b'STATUS 1\r\n'
        self.device.write(burst)
        for monitor in monitors:
            until(lambda: sum(bursts_shown(monitor)) == len(burst), 'the burst, in as many parts as it came')
        sent = self.run_cli('send', 'send', '3', 'text', 'PING\\r\\n')
        self.assertIn('sent 6 bytes', sent.finish())
        self.assertEqual(b'PING\r\n', self.device.read(6))
        after = self.status_json('after')

        counts, earlier = after['counts'], before['counts']
        self.assertEqual(earlier['bytes_read'] + len(burst), counts['bytes_read'])
        self.assertEqual(earlier['bytes_written'] + 6, counts['bytes_written'])
        # Every burst the broker read was announced to both monitors.
        self.assertEqual(earlier['bursts'] + len(bursts_shown(monitors[0])), counts['bursts'])
        self.assertEqual(bursts_shown(monitors[0]), bursts_shown(monitors[1]))
        # Each broker_cli asked the broker what it is (a query and a
        # capability request) once: two monitors, the send, the status.
        moved = {kind: counts['requests'][kind] - earlier['requests'][kind] for kind in REQUEST_KINDS}
        self.assertEqual({'query': 4, 'register': 3, 'unregister': 1, 'send': 1, 'quit': 0, 'tick': 0,
                          'capabilities': 4, 'other': 0}, moved)

        clients = after['clients']
        self.assertEqual([1, 2], [client['tag'] for client in clients])
        for client in clients:
            self.assertEqual('broker_cli.exe', client['program'])
            self.assertGreater(client['process_id'], 0)
            self.assertLessEqual(before['now_ms'], client['registered_at_ms'])
            self.assertGreaterEqual(after['now_ms'], client['registered_at_ms'])
            self.assertFalse(client['stuck'] or client['ended'])
        self.assertNotEqual(clients[0]['thread_id'], clients[1]['thread_id'])
        self.assertEqual(before['broker']['started_at_ms'], after['broker']['started_at_ms'])

        # The table says the same at a glance.
        table = self.run_cli('table', 'status').finish()
        self.assertIn('  traffic    %d bytes in' % counts['bytes_read'], table)
        for client in clients:
            self.assertRegex(table, r'\n       %d +%d +%d broker_cli\.exe +\d\d:\d\d:\d\d +\d+ +\d+ +- ok\r?\n'
                             % (client['tag'], client['thread_id'], client['process_id']))

        # A bridge's connections, from its own block, under its entry.
        bridge = WineProgram(TREE, self.id().split('.')[-1] + '.bridge', 'broker_bridge.exe',
                             ['--broker', self.broker.thread, '--raw', '--listen', '127.0.0.1:0'])
        self.programs.append(bridge)
        port = int(bridge.wait_for_output(r'listening on 127\.0\.0\.1:(\d+)').group(1))
        peer = socket.create_connection(('127.0.0.1', port), timeout=WAIT_S)
        self.addCleanup(peer.close)
        address = '127.0.0.1:%d' % peer.getsockname()[1]
        bridge.wait_for_output(re.escape(address) + ' connected')
        peer.sendall(b'net!\n')
        self.assertEqual(b'net!\n', self.device.read(5))
        self.device.write(b'to net\n')
        self.assertEqual(b'to net\n', read_socket(peer, 7))

        def published():
            status = self.status_json('with_bridge')
            bridges = status['bridges']
            if bridges and bridges[0]['connections'] and bridges[0]['connections'][0]['bytes_to_peer'] == 7:
                return status
            return None
        status = until(published, 'the bridge to publish the bytes its peer took')
        entry = status['bridges'][0]
        bridge_client = [client for client in status['clients'] if client['tag'] == 217]
        self.assertEqual(1, len(bridge_client), status['clients'])
        self.assertEqual('broker_bridge.exe', bridge_client[0]['program'])
        self.assertEqual(bridge_client[0]['thread_id'], entry['thread_id'])
        self.assertEqual(re.search(r'listening on (\S+) ', bridge.output()).group(1), entry['listening'])
        self.assertTrue(entry['raw'])
        self.assertEqual({'accepted': 1, 'refused': 0, 'resets': 0},
                         {key: entry[key] for key in ('accepted', 'refused', 'resets')})
        self.assertEqual([{'peer': address, 'bytes_to_peer': 7, 'bytes_from_peer': 5, 'backlog': 0}],
                         [{key: value for key, value in connection.items() if key != 'connected_at_ms'}
                          for connection in entry['connections']])

    def test_a_client_that_died_and_a_line_lost_and_back_are_shown_as_they_happened(self):
        # Wine takes every post, however full a queue, so a stuck client
        # cannot be made here; the native counts test covers it.
        self.start_broker(STATUS_LINE, '--status')
        healthy, doomed = self.monitor(1), self.monitor(2)
        doomed_thread = [client['thread_id'] for client in self.status_json('before')['clients']
                         if client['tag'] == 2][0]
        stop_process(doomed.process)

        # The next burst finds its thread gone; the healthy one takes it.
        burst = b'after the death\r\n'
        self.device.write(burst)
        until(lambda: sum(bursts_shown(healthy)) == len(burst), 'the burst at the healthy monitor')

        def ended():
            status = self.status_json('dead')
            entries = [client for client in status['clients'] if client['thread_id'] == doomed_thread]
            return status if entries and entries[0]['ended'] else None
        status = until(ended, 'the dead client shown as ended')
        dead, = [client for client in status['clients'] if client['thread_id'] == doomed_thread]
        live, = [client for client in status['clients'] if client['tag'] == 1]
        self.assertGreaterEqual(dead['failed'], 1)
        self.assertNotEqual(0, dead['last_failure'])
        self.assertFalse(dead['stuck'])
        self.assertEqual((False, False, 0), (live['ended'], live['stuck'], live['failed']))
        self.assertEqual(len(bursts_shown(healthy)), live['posted'])

        # The line pulled out and put back: down, then up, each counted once.
        self.device.close()
        TREE.virtual_line('stop', self.line)
        lost = until(lambda: (lambda line: line if not line['up'] else None)(self.status_json('down')['line']),
                     'the line shown down')
        self.assertEqual((1, 0), (lost['times_lost'], lost['times_back']))
        TREE.virtual_line('start', self.line)
        back = until(lambda: (lambda line: line if line['up'] else None)(self.status_json('back')['line']),
                     'the line shown up again')
        self.assertEqual((1, 1), (back['times_lost'], back['times_back']))
        self.assertGreaterEqual(back['changed_at_ms'], lost['changed_at_ms'])
        table = self.run_cli('table', 'status').finish()
        self.assertIn('up since', table)
        self.assertIn('lost 1 time, back 1 time', table)
        self.assertRegex(table, r'\n   ! +2 +%d .* ENDED\r?\n' % doomed_thread)

    def test_a_broker_without_status_is_told_as_list_tells_it_and_why_there_is_no_more(self):
        self.start_broker(PLAIN_LINE)
        listed = self.run_cli('list', 'list').finish()
        table = self.run_cli('table', 'status').finish()
        self.assertEqual(listed.splitlines()[0], table.splitlines()[0])
        self.assertIn('started without --status or line settings', table)
        shown = self.status_json('json')
        self.assertFalse(shown['broker']['status'])
        self.assertEqual(int(self.broker.thread), shown['broker']['thread_id'])
        self.assertNotIn('line', shown)
        self.assertNotIn('clients', shown)


def read_socket(peer, count):
    got = b''
    while len(got) < count:
        chunk = peer.recv(count - len(got))
        if not chunk:
            raise AssertionError('the connection ended after %r' % got)
        got += chunk
    return got


class Pane:
    """A command in a pane of a tmux server of the test's own, of the size
    given (columns, rows). A shell runs the command and then says how it ended, in the pane
    under what the command left there: the shell waits for its own child,
    where tmux, as seen here, does not always collect a wine program that
    has ended. Ctrl-C in the pane is SIGINT to both (wine turns it into the
    console's Ctrl-C for the program); the shell only notes it, so that it
    lives to tell the status, and a handler, unlike an ignored signal, is
    not passed on to the program."""

    # After the echo of a Ctrl-C, if one was typed, on the same row.
    ENDED = re.compile(r'ended with status (\d+)$')

    def __init__(self, name, command, size):
        self.socket = 'pb-%s-%d' % (name, os.getpid())
        self.config = tempfile.NamedTemporaryFile('w', suffix='.conf', delete=False)
        self.config.write('set -g remain-on-exit on\nset -g default-terminal screen\n')
        self.config.close()
        # Words of their own, which tmux runs without a shell of its own.
        self.tmux('new-session', '-d', '-s', name, '-x', str(size[0]), '-y', str(size[1]),
                  '/bin/sh', '-c', 'trap : INT; "$@"; echo "ended with status $?"', 'pane', *command)
        self.shell = int(self.tmux('display-message', '-p', '#{pane_pid}').strip())

    def tmux(self, *args):
        return subprocess.run(['tmux', '-L', self.socket, '-f', self.config.name] + list(args), check=True,
                              stdout=subprocess.PIPE, stdin=subprocess.DEVNULL).stdout.decode('latin-1')

    def rows(self):
        """What the pane shows, once two looks in a row agree: a look in the
        middle of a redraw could show half of two frames."""
        last = None
        while True:
            rows = self.tmux('capture-pane', '-p').split('\n')
            if rows == last:
                return rows
            last = rows

    def ended(self):
        """The row that tells how the command ended, and its status; None
        while it runs."""
        for row, text in enumerate(self.rows()):
            match = self.ENDED.search(text)
            if match:
                return row, int(match.group(1))
        return None

    def shown(self, field):
        return self.tmux('display-message', '-p', '#{%s}' % field).strip()

    def stop(self):
        """The command (wine-run execs the program, so its PID is the
        program's), then the shell, then the server."""
        try:
            with open('/proc/%d/task/%d/children' % (self.shell, self.shell)) as children:
                pids = [int(pid) for pid in children.read().split()] + [self.shell]
        except OSError:
            pids = [self.shell]
        for pid in pids:
            try:
                os.kill(pid, 9)
            except ProcessLookupError:
                pass
        subprocess.run(['tmux', '-L', self.socket, 'kill-server'], stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.remove(self.config.name)


class Writer:
    """The device, sending a line every 50 ms until stopped: paced, as a
    device is, so that no byte is lost and the rate stays above zero."""

    def __init__(self, device):
        self.device = device
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self.run)
        self.thread.start()

    def run(self):
        count = 0
        while not self.stopping.wait(0.05):
            count += 1
            self.device.write(b'READING %06d\r\n' % count)

    def stop(self):
        self.stopping.set()
        self.thread.join(WAIT_S)


TITLE = re.compile(r'^broker_cli top, the broker on port (\d+) at (\d\d:\d\d:\d\d), every second until Ctrl-C$')


# A client's row as a person reads it, every column whole: the mark, tag,
# thread, process, program (cut, its end marked, where the window is narrow),
# when it registered, notifications posted and a second, failed, the last
# failure, the state.
CLIENT_ROW = r'^ {3} +%d +\d+ +\d+ +broker_(?:cli\.exe|\S*~) +\d\d:\d\d:\d\d +\d+ +\d+ +0 +- +ok$'
COLUMNS = ('TAG', 'THREAD', 'PROCESS', 'PROGRAM', 'POSTED', '/S', 'FAILED', 'LAST', 'STATE')


class TopTest(StatusTestCase):
    def test_top_redraws_in_place_fitting_its_window_with_its_clients_and_rates_until_ctrl_c(self):
        self.start_broker(TOP_LINE, '--status')
        for tag in (1, 2):
            self.monitor(tag)
        writer = Writer(self.device)
        self.addCleanup(writer.stop)
        # The window the README shows, and the console's own default.
        for size in ((120, 40), (80, 24)):
            with self.subTest(size='%dx%d' % size):
                self.watch_top(size)

    def watch_top(self, size):
        columns, rows_in_window = size
        command = [os.path.join(TREE.source, 'tools', 'wine-run'), TREE.build,
                   TREE.exe('broker_cli.exe'), '--broker', self.broker.thread, 'top']
        pane = Pane('top%d' % columns, command, size)
        self.addCleanup(pane.stop)

        def bytes_in(rows):
            return int(re.search(r'\n  traffic    (\d+) bytes? in', '\n'.join(rows)).group(1))

        def frame(after=None):
            """The rows of a frame with a rate measured and both clients,
            drawn after the device sent more than after's showed."""
            rows = pane.rows()
            text = '\n'.join(rows)
            if (TITLE.match(rows[0]) and re.search(r'\n  rates      in [1-9]\d* B/s', text) and
                    all(re.search(CLIENT_ROW % tag, text, re.MULTILINE) for tag in (1, 2)) and
                    (after is None or bytes_in(rows) > bytes_in(after))):
                return rows
            return None
        first = until(frame, 'a frame of top with its clients and a rate, in its pane')
        second = until(lambda: frame(first), 'a later frame of top, with more bytes in')

        for rows in (first, second):
            text = '\n'.join(rows)
            self.assertEqual('port %d' % TOP_LINE, 'port ' + TITLE.match(rows[0]).group(1))
            # Drawn over, not after: one title, at the top, and nothing scrolled away.
            self.assertEqual(1, text.count('broker_cli top, the broker'), text)
            # Every column, every line whole: what a line did not fit went
            # on in the next (the broker's row ends in its mode, the requests
            # in "other N"), nothing past the window's edge.
            header = [row for row in rows if row.lstrip().startswith('TAG ')]
            self.assertEqual(1, len(header), text)
            self.assertEqual(list(COLUMNS), [word for word in header[0].split() if word in COLUMNS], text)
            self.assertRegex(header[0], r' (REGISTERED|SINCE) ')
            self.assertRegex(text, r'WritePos \d+,( |\n  )push mode\n')
            self.assertRegex(text, r'\n {13}capabilities \d+, other \d+\n')
            drawn = len('\n'.join(rows).rstrip('\n ').split('\n'))
            self.assertLessEqual(drawn, rows_in_window - 1, 'the frame and a row for the cursor under it')
            self.assertTrue(all(len(row) <= columns for row in rows), text)
        self.assertEqual('0', pane.shown('history_size'))
        # The rows of the frame stay where they were.
        self.assertEqual([row.split()[:1] for row in first], [row.split()[:1] for row in second])

        pane.tmux('send-keys', 'C-c')
        row, status = until(pane.ended, 'top to end on Ctrl-C')
        rows = pane.rows()
        self.assertEqual(0, status, '\n'.join(rows))
        # What came after top came under its last frame, not over it.
        last_client = max(i for i, text in enumerate(rows) if re.match(r' {7}2 ', text))
        self.assertLess(last_client, row, '\n'.join(rows))


def main():
    global STATUS_LINE, PLAIN_LINE, TOP_LINE, TREE
    parser = argparse.ArgumentParser()
    parser.add_argument('--build', required=True)
    parser.add_argument('--source', required=True)
    parser.add_argument('--status-line', type=int, required=True)
    parser.add_argument('--plain-line', type=int, required=True)
    parser.add_argument('--top-line', type=int, required=True)
    args, rest = parser.parse_known_args()
    TREE = Tree(args.build, args.source, 'cli_status_e2e_logs')
    STATUS_LINE, PLAIN_LINE, TOP_LINE = args.status_line, args.plain_line, args.top_line
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == '__main__':
    main()
