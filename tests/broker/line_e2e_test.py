#!/usr/bin/python3
"""The broker's line settings end to end, as a person meets them.

Brokers run under wine (tools/wine-run), started directly or through
broker_cli start, on virtual lines; what each setting does to the port is
read from the Linux side, as the termios of the port end (BUILD/lines/comN).
What a pty under wine cannot show (a data size other than 8 and parity
generation: the pty keeps CS8 without PARENB; DTR and RTS) is tested on the
DCB natively (tests/serial/dcb_settings_test.cpp). Every wait is for an event
with a generous limit, and every process the test starts is stopped by its
PID.

    line_e2e_test.py --build BUILD --source SOURCE --settings-line N
                     --file-port N --missing-port N --lost-line N [unittest options]

--settings-line and --lost-line are virtual lines of the test's own;
--file-port gets a plain file in place of its pty, and --missing-port
nothing at all.
"""
import argparse
import os
import re
import sys
import termios
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
from wine_e2e import (CliBroker, Device, TextMonitor, Tree, WineProgram, brokers_running, com_path,  # noqa: E402
                      numbered, text_mode, until, windows_path, write_paced)

TREE = None
SETTINGS_LINE = None
FILE_PORT = None
MISSING_PORT = None
LOST_LINE = None

# A Windows exit code as wine hands it on: its low 8 bits.
EXIT_BAD_OPTION = -3 & 0xFF
EXIT_LINE_SETTINGS_REFUSED = -4 & 0xFF
# broker_cli's statuses.
CLI_BAD_COMMAND_LINE = 1
CLI_NO_BROKER = 2
CLI_OTHER_FAILURE = 7

RING_SIZE = 409600  # the broker's receive ring

# The termios bits the settings move on a pty under wine, as (field, bit).
CMSPAR = 0o10000000000  # Linux's; Python's termios does not name it
IFLAG, CFLAG = 0, 2
WATCHED = {
    'PARODD': (CFLAG, termios.PARODD),
    'CMSPAR': (CFLAG, CMSPAR),
    'CSTOPB': (CFLAG, termios.CSTOPB),
    'CRTSCTS': (CFLAG, termios.CRTSCTS),
    'INPCK': (IFLAG, termios.INPCK),
    'IXON': (IFLAG, termios.IXON),
    'IXOFF': (IFLAG, termios.IXOFF),
}
SPEEDS = {getattr(termios, 'B%d' % rate): rate for rate in (1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200)}


class PortEnd:
    """The termios of a line's port end, as Linux sees it."""

    def __init__(self, line):
        self.path = TREE.port_end(line)

    def _attributes(self):
        fd = os.open(self.path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            return termios.tcgetattr(fd)
        finally:
            os.close(fd)

    def bits(self):
        attributes = self._attributes()
        return {name for name, (field, bit) in WATCHED.items() if attributes[field] & bit}

    def speed(self):
        return SPEEDS.get(self._attributes()[4], 'unknown')

    def set_bits(self, bits):
        """Sets the watched bits named, clears the others."""
        fd = os.open(self.path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            attributes = termios.tcgetattr(fd)
            for name, (field, bit) in WATCHED.items():
                attributes[field] = attributes[field] | bit if name in bits else attributes[field] & ~bit
            termios.tcsetattr(fd, termios.TCSANOW, attributes)
        finally:
            os.close(fd)
        if self.bits() != set(bits):
            raise AssertionError('the port end kept %s when set to %s' % (sorted(self.bits()), sorted(bits)))

    def set_against(self, expected):
        """Every watched bit the other way round from what the broker should
        leave, so that any it does not set shows.

        It also keeps this wine from refusing the settings: a pty that wine
        has set up before refuses some settings when set up again
        (SetCommState fails with error 87: 7N1 after 8N1, 8E1 after 8E1)
        until its termios is changed from elsewhere."""
        self.set_bits(set(WATCHED) - set(expected))


def cli(name, *args):
    """broker_cli run to its end: (status, standard output, standard error)."""
    program = WineProgram(TREE, name, 'broker_cli.exe', args)
    status = program.wait()
    return status, text_mode(program.output()), text_mode(program.errors())


BROKER_ROW = r'broker: process \d+, thread \d+, port number %d, (\d+) baud, WritePos \d+, (push|tick) mode\n'


def listed(test, port_number, name):
    """broker_cli list of the broker on that port: the baud rate its replies
    carry, its mode, and its line row (None when it publishes none)."""
    status, out, err = cli(name, '--port', str(port_number), 'list')
    test.assertEqual(0, status, err)
    match = re.fullmatch(BROKER_ROW % port_number + r'(?:  line: (.*)\n)?', out)
    test.assertIsNotNone(match, out)
    return int(match.group(1)), match.group(2), match.group(3)


def quit_broker(test, port_number, name):
    status, out, err = cli(name, '--port', str(port_number), 'quit')
    test.assertEqual(0, status, out + err)


def start_direct(test, name, args):
    """port_broker.exe run directly with args, stopped by its PID if the
    test leaves it running."""
    broker = WineProgram(TREE, name, 'port_broker.exe', args)
    test.addCleanup(broker.stop)
    return broker


def end_broker(broker, port_number, name):
    """Quits a broker a failed check left running, so that the next one on
    its line starts alone; kills it by its PID if it will not go."""
    if broker.process.poll() is not None:
        return
    cli(name, '--port', str(port_number), 'quit')
    try:
        broker.wait(timeout=10)
    except AssertionError:
        broker.stop()


def case_name(test):
    return test.id().split('.')[-1]


class Row:
    """A broker's command line and what it should make of the line."""

    def __init__(self, options, bits, described, baud=9600, read_back=None, taken=None):
        self.options = options.split()
        self.bits = set(bits.split())
        # "7E1, flow none, DTR driver, RTS driver", or None for a broker
        # that publishes nothing of its line.
        self.described = described
        self.baud = baud
        self.read_back = read_back or baud  # what the port makes of the rate
        # What the port reads back of the settings, where it keeps less than
        # it was asked; a parity letter '?' is one wine reads from memory it
        # never wrote (a pty that keeps PARODD or CMSPAR without PARENB).
        self.taken = taken or described
        self.line_given = any(not option.startswith(('--push', '--status')) for option in self.options)

    def taken_pattern(self):
        """A regular expression for the settings the status tells."""
        return re.escape(self.taken).replace(r'\?', '[NOEMS]')

    def taken_line(self):
        """A regular expression for the log line of settings the port did
        not take as asked: none, or (wine's parity being anyone's guess) maybe."""
        if self.taken == self.described:
            return ''
        line = 'Line settings taken: %s\n' % self.taken_pattern()
        return '(?:%s)?' % line if '?' in self.taken else line


def default_line(flow='none', dtr='driver', rts='driver', framing='8N1'):
    return '%s, flow %s, DTR %s, RTS %s' % (framing, flow, dtr, rts)


# What each setting does to the port end, as this wine on a pty shows it.
# Parity is asked for (INPCK) whenever the setting has one, the kind of
# parity shows in PARODD and CMSPAR (mark is both, space CMSPAR alone); 1.5
# and 2 stop bits are both CSTOPB; the three flow controls that use CTS or RTS
# are all CRTSCTS, DSR/DTR nothing; a data size alone, DTR and RTS leave no
# trace. A broker given nothing sets 8N1 without flow control all the same.
# What the port reads back, and so what the status tells and the log says it
# took: 8 data bits whatever was asked, parity none where only INPCK shows
# (wine reads PARODD or CMSPAR without PARENB as no parity it ever wrote), 2
# stop bits for CSTOPB, and DSR/DTR flow control as none.
ROWS = [
    Row('', '', None),
    Row('--status', '', default_line()),
    Row('--parity=none', '', default_line()),
    Row('--parity=odd', 'PARODD INPCK', default_line(framing='8O1'), taken=default_line(framing='8?1')),
    Row('--parity=even', 'INPCK', default_line(framing='8E1'), taken=default_line()),
    Row('--parity=mark --push', 'PARODD CMSPAR INPCK', default_line(framing='8M1'), taken=default_line(framing='8?1')),
    Row('--parity=space', 'CMSPAR INPCK', default_line(framing='8S1'), taken=default_line(framing='8?1')),
    Row('--push --line=7E1', 'INPCK', default_line(framing='7E1'), taken=default_line()),
    Row('--stop-bits=2', 'CSTOPB', default_line(framing='8N2')),
    Row('--line=5N1.5', 'CSTOPB', default_line(framing='5N1.5'), taken=default_line(framing='8N2')),
    Row('--data-bits=6', '', default_line(framing='6N1'), taken=default_line()),
    Row('--flow=none', '', default_line()),
    Row('--flow=rtscts', 'CRTSCTS', default_line(flow='rtscts')),
    Row('--flow=ctsdtr', 'CRTSCTS', default_line(flow='ctsdtr')),
    Row('--flow=dsrrts --push', 'CRTSCTS', default_line(flow='dsrrts')),
    Row('--flow=dsrdtr', '', default_line(flow='dsrdtr'), taken=default_line()),
    Row('--flow=xonxoff', 'IXON IXOFF', default_line(flow='xonxoff')),
    Row('--dtr=off --rts=on', '', default_line(dtr='off', rts='on')),
    Row('--push --line=7O2 --flow=rtscts --dtr=off', 'PARODD CSTOPB CRTSCTS INPCK',
        default_line(framing='7O2', flow='rtscts', dtr='off'),
        taken=default_line(framing='8?2', flow='rtscts', dtr='off')),
    # Wine takes any rate on a pty; one without a termios speed of its own
    # reads back as 38400.
    Row('--status', '', default_line(), baud=12345, read_back=38400),
]


class SettingsReachTheLineTest(unittest.TestCase):
    """Each setting on the port end and in what clients are told."""

    def open_lines(self, row):
        """A regular expression for the log's first lines: the port open, its
        settings where given, and what the port took where it differs."""
        settings = re.escape('Line settings: %s\n' % row.described) if row.line_given else ''
        return (re.escape('hCom->Open success\n') + settings + row.taken_line() +
                re.escape('Open ComPort=%s,BaudRate=%d ... ...\r\n' % (com_path(SETTINGS_LINE), row.baud)))

    def check_reported(self, row, name):
        """The port end behind a running broker, and the line as broker_cli
        list shows it (BrokerClient::Line); the line row it shows."""
        port_end = PortEnd(SETTINGS_LINE)
        self.assertEqual(row.bits, port_end.bits())
        self.assertEqual(row.read_back, port_end.speed())
        replied, mode, line = listed(self, SETTINGS_LINE, name + '.list')
        self.assertEqual(row.baud, replied, 'the replies carry the rate asked for')
        self.assertEqual('push' if '--push' in row.options else 'tick', mode)
        if row.described is None:
            self.assertIsNone(line)
        else:
            self.assertRegex(line, r'\A%d baud %s, up\Z' % (row.read_back, row.taken_pattern()))
        return line

    def test_each_setting_reaches_the_port_end_and_is_reported_back(self):
        port_end = PortEnd(SETTINGS_LINE)
        for number, row in enumerate(ROWS):
            with self.subTest(options=' '.join(row.options), baud=row.baud):
                name = '%s.%d' % (case_name(self), number)
                port_end.set_against(row.bits)
                broker = start_direct(self, name, row.options + [com_path(SETTINGS_LINE), str(row.baud)])
                try:
                    broker.wait_for_output(self.open_lines(row))
                    self.assertRegex(broker.output(), r'\A' + self.open_lines(row), broker.describe())
                    self.check_reported(row, name)
                    quit_broker(self, SETTINGS_LINE, name + '.quit')
                    self.assertEqual(0, broker.wait(), broker.describe())
                finally:
                    end_broker(broker, SETTINGS_LINE, name + '.end')

    def test_broker_cli_start_gives_the_broker_its_settings_and_prints_the_line(self):
        row = Row('--push --line=8E2 --flow=xonxoff --rts=off', 'INPCK CSTOPB IXON IXOFF',
                  default_line(framing='8E2', flow='xonxoff', rts='off'),
                  taken=default_line(framing='8N2', flow='xonxoff', rts='off'))
        PortEnd(SETTINGS_LINE).set_against(row.bits)
        # broker_cli starts a push broker unless told otherwise.
        options = [option for option in row.options if option != '--push']
        broker = CliBroker(TREE, case_name(self), SETTINGS_LINE, options, row.baud)
        self.addCleanup(broker.stop)
        line = self.check_reported(row, case_name(self))
        # What start printed came through ReadBrokerLine.
        self.assertIn('\n  line: %s\n' % line, text_mode(broker.starter.output()))
        self.assertRegex(broker.log(), r'\A' + self.open_lines(row))


class RefusalsTest(unittest.TestCase):
    """Settings the broker must not serve with, and a port that refuses them."""

    def test_a_malformed_or_impossible_setting_ends_the_broker_before_it_opens_the_port(self):
        # Nothing is at the end of this COM name: a broker that tried to open
        # it would log an exception and end with -1111.
        cases = [
            ('--parity=even7', '--parity=even7: --parity= takes none, odd, even, mark or space'),
            ('--data-bits=9', '--data-bits=9: --data-bits= takes 5, 6, 7 or 8'),
            ('--stop-bits=3', '--stop-bits=3: --stop-bits= takes 1, 1.5 or 2'),
            ('--flow=rts', '--flow=rts: --flow= takes none, rtscts, ctsdtr, dsrrts, dsrdtr or xonxoff'),
            ('--dtr=maybe', '--dtr=maybe: --dtr= takes on or off'),
            ('--rts=', '--rts=: --rts= takes on or off'),
            ('--line=8X1', '--line=8X1: --line= takes data bits 5 to 8, parity N, O, E, M or S, '
                           'stop bits 1, 1.5 or 2, as in 8N1 or 7E1'),
            ('--line=5N2', '5 data bits cannot go with 2 stop bits'),
            ('--line=7E1 --stop-bits=1.5', '7 data bits cannot go with 1.5 stop bits'),
            ('--flow=rtscts --rts=on', 'RTS cannot be held on: flow control rtscts drives it'),
            ('--flow=dsrdtr --dtr=off', 'DTR cannot be held off: flow control dsrdtr drives it'),
        ]
        for number, (options, said) in enumerate(cases):
            with self.subTest(options=options):
                words = options.split()
                # An option counts wherever it stands: the last one goes after the port.
                args = words[:-1] + [com_path(MISSING_PORT), '9600', words[-1]]
                broker = start_direct(self, '%s.%d' % (case_name(self), number), args)
                self.assertEqual(EXIT_BAD_OPTION, broker.wait(), broker.describe())
                self.assertEqual('Bad option: %s\n' % said, broker.output())

    def file_port(self):
        """A plain file in place of the port's pty: it opens, but takes no settings."""
        path = TREE.port_end(FILE_PORT)
        if os.path.isfile(path) and not os.path.islink(path):
            os.remove(path)  # left by a run that was cut short; a pty there would be a line
        with open(path, 'xb'):
            pass
        self.addCleanup(os.remove, path)
        return com_path(FILE_PORT)

    def test_a_port_that_refuses_the_settings_ends_the_broker_and_without_them_is_served_as_before(self):
        port = self.file_port()
        refused = start_direct(self, case_name(self) + '.refused', ['--parity=even', port, '4800'])
        self.assertEqual(EXIT_LINE_SETTINGS_REFUSED, refused.wait(), refused.describe())
        match = re.fullmatch(r'(Handle Exception, Message:(.+)\n)'
                             r'Line settings refused: 8E1, flow none, DTR driver, RTS driver\n',
                             refused.output(), re.DOTALL)
        self.assertIsNotNone(match, refused.describe())
        exception, text = match.groups()

        # Without settings: the same exception, and the broker serves as it
        # always did, each poll of the port that will not answer logged.
        served = start_direct(self, case_name(self) + '.served', [port, '4800'])
        start = (exception + 'hCom->Open success\n' +
                 'Port Error=6 in SetQueueSizes, Message:' + text +
                 'Open ComPort=%s,BaudRate=4800 ... ...\r\n' % port)
        served.wait_for_output(re.escape(start))
        status, out, err = cli(case_name(self) + '.query', '--port', str(FILE_PORT), 'query', '1')
        self.assertEqual(0, status, err)
        self.assertEqual('tag 1 is free (the broker on port %d, 4800 baud)\n' % FILE_PORT, out)
        quit_broker(self, FILE_PORT, case_name(self) + '.quit')
        self.assertEqual(0, served.wait(), served.describe())
        log = served.output()
        self.assertTrue(log.startswith(start), log)
        poll = 'Port Error=6 in ClearErrors, Message:' + text
        rest = log[len(start):]
        self.assertIn(poll, rest)
        self.assertTrue(rest.endswith('Exit!'), rest)
        # A broker that does not push takes the capability request for a
        # message it does not know; nothing else comes between its polls.
        for line in rest.replace(poll, '').split('\n')[:-1]:
            self.assertRegex(line, r'\A(Message=1130, wParam=\d+, lParam=0|QUERY: CLIENT=[0-9A-F]+,[0-9A-F]+|'
                                   r'Quit: CLIENT=[0-9A-F]+,0)\Z')

    def test_broker_cli_start_refuses_settings_no_port_can_hold_and_starts_nothing(self):
        cases = [('--line=5N2', '5 data bits cannot go with 2 stop bits'),
                 ('--flow=ctsdtr --dtr=on', 'DTR cannot be held on: flow control ctsdtr drives it'),
                 ('--parity=sometimes', '--parity=sometimes: --parity= takes none, odd, even, mark or space')]
        port = com_path(SETTINGS_LINE)
        for number, (options, said) in enumerate(cases):
            with self.subTest(options=options):
                log = TREE.log_path('%s.%d.log' % (case_name(self), number))
                if os.path.exists(log):
                    os.remove(log)
                status, out, err = cli('%s.%d' % (case_name(self), number), '--log', windows_path(log),
                                       'start', *options.split(), port, '9600')
                self.assertEqual(CLI_BAD_COMMAND_LINE, status, out + err)
                self.assertTrue(err.startswith('broker_cli: %s\n' % said), err)
                self.assertFalse(os.path.exists(log), 'a broker was started')
                self.assertEqual([], brokers_running(TREE, port))

    def test_broker_cli_start_on_a_port_that_refuses_the_settings_says_why_the_broker_ended(self):
        port = self.file_port()
        log = TREE.log_path(case_name(self) + '.log')
        if os.path.exists(log):
            os.remove(log)
        status, out, err = cli(case_name(self), '--log', windows_path(log), 'start', '--line=7E1', port, '9600')
        self.assertEqual(CLI_NO_BROKER, status, out + err)
        with open(log, 'rb') as file:
            said = file.read().decode('latin-1')
        match = re.fullmatch(r'(?s)Handle Exception, Message:(.+?)\.?\r\n\n'
                             r'Line settings refused: 7E1, flow none, DTR driver, RTS driver\n', said)
        self.assertIsNotNone(match, said)
        # The system's words for why, as the broker logged them.
        self.assertEqual('broker_cli: the broker\'s port %s would not take the line settings: %s (exit code -4)\n'
                         % (port, match.group(1)), err)
        self.assertEqual([], brokers_running(TREE, port))


class LineLostAndBackTest(unittest.TestCase):
    """A virtual line pulled out from under a push broker with clients, and
    put back: what a person running broker_cli sees."""

    def test_the_line_goes_and_comes_back_under_a_monitor_with_every_byte_after_it_once(self):
        line = LOST_LINE
        port = com_path(line)
        TREE.virtual_line('start', line)
        # Even parity with 2 stop bits: the pty keeps the stop bits and the
        # parity check but no parity, and the status tells what it holds.
        broker = CliBroker(TREE, case_name(self), line, ['--status', '--parity=even', '--stop-bits=2'], 9600)
        self.addCleanup(broker.stop)
        monitor = TextMonitor(TREE, case_name(self) + '.monitor', ['--port', str(line)], 1)
        self.addCleanup(self.stop_monitor, monitor, broker)
        monitor.wait_for_output(r'monitoring the broker on port %d as tag 1\r?\n' % line)

        before = numbered(0, 400)
        device = Device(TREE, line)
        write_paced(device, before)
        until(lambda: monitor.received() == before, 'the bytes before the loss at the monitor')
        device.close()

        TREE.virtual_line('stop', line)
        until(lambda: ('down',) in monitor.rows(), '[line down] from the monitor')
        until(lambda: 'Port lost: %s\n' % port in broker.log(), 'the loss in the log')

        status, out, err = cli(case_name(self) + '.send-down', '--port', str(line), 'send', '2', 'text', 'hello')
        self.assertEqual(CLI_OTHER_FAILURE, status, out + err)
        self.assertEqual('broker_cli: the line is down (the broker opens its port again once it is back): '
                         'the broker wrote none of the 5 bytes to its port\n', err)
        _, _, down = listed(self, line, case_name(self) + '.list-down')
        self.assertEqual('9600 baud 8N2, flow none, DTR driver, RTS driver, '
                         'down (the broker opens it again once it is back), lost 1 time', down)
        # Down through several attempts to open the port again (the back-off
        # reaches one a second); nothing here depends on how many.
        time.sleep(3)

        TREE.virtual_line('start', line)
        until(lambda: ('back',) in monitor.rows(), '[line back] from the monitor')
        until(lambda: 'Port back: %s\n' % port in broker.log(), 'the return in the log')
        # Opened again as at start-up: the new pty has the broker's settings.
        self.assertEqual({'CSTOPB', 'INPCK'}, PortEnd(line).bits())

        after = numbered(400, 30000)
        device = Device(TREE, line)
        self.addCleanup(device.close)
        write_paced(device, after)
        until(lambda: len(monitor.received()) >= len(before) + len(after), 'every byte at the monitor')
        rows = monitor.rows()
        kinds = [row[0] for row in rows]
        self.assertEqual(1, kinds.count('down'), rows)
        self.assertEqual(1, kinds.count('back'), rows)
        self.assertLess(kinds.index('down'), kinds.index('back'))
        self.assertNotIn('burst', kinds[kinds.index('down'):kinds.index('back')])
        self.assertEqual(before + after, monitor.received())
        # The ring went on where it was: each burst starts where the last ended.
        bursts = [row for row in rows if row[0] == 'burst']
        offset = 0
        for _, start, count, data in bursts:
            self.assertEqual((offset % RING_SIZE, count), (start, len(data)))
            offset += count

        status, out, err = cli(case_name(self) + '.send-back', '--port', str(line), 'send', '2', 'text', 'back')
        self.assertEqual(0, status, out + err)
        self.assertEqual(b'back', device.read(4))
        _, _, back = listed(self, line, case_name(self) + '.list-back')
        self.assertEqual('9600 baud 8N2, flow none, DTR driver, RTS driver, up, lost 1 time', back)

        log = broker.log()
        self.assertEqual(1, log.count('Port lost: %s\n' % port), log)
        self.assertEqual(1, log.count('Port back: %s\n' % port), log)
        # While the line was down the log has the clients' requests and
        # nothing of the attempts to open the port.
        outage = log[log.index('Port lost: '):log.index('Port back: ')].split('\n')[1:-1]
        for entry in outage:
            self.assertRegex(entry, r'\A(Capabilities|QUERY|Register|Send|UnRegister): CLIENT=[0-9A-F]+,[0-9A-F]+\Z')

    def test_a_push_broker_on_a_port_that_takes_no_settings_is_lost_once_and_back_once_a_line_is_there(self):
        # A plain file in place of the pty opens, takes no settings and does
        # not answer when asked for its errors: the broker starts on it, as on
        # any port that opens but will not take its settings, and takes the
        # line for lost. Taking it back is judged as starting was, but a port
        # that does not answer is not back, or the line would come and go
        # without end.
        line = FILE_PORT
        path = TREE.port_end(line)
        if os.path.isfile(path) and not os.path.islink(path):
            os.remove(path)  # left by a run that was cut short
        with open(path, 'xb'):
            pass
        self.addCleanup(TREE.virtual_line, 'stop', line)
        port = com_path(line)
        broker = start_direct(self, case_name(self), ['--push', port, '9600'])
        self.addCleanup(end_broker, broker, line, case_name(self) + '.end')
        broker.wait_for_output(re.escape('Port lost: %s\n' % port))
        # Several attempts to open the port again (the back-off reaches one a
        # second); nothing here depends on how many.
        time.sleep(2)
        self.assertNotIn('Port back', broker.output())

        os.remove(path)
        TREE.virtual_line('start', line)
        broker.wait_for_output(re.escape('Port back: %s\n' % port))
        quit_broker(self, line, case_name(self) + '.quit')
        self.assertEqual(0, broker.wait(), broker.describe())
        log = broker.output()
        self.assertRegex(log, r'(?s)\AHandle Exception, Message:.+\nhCom->Open success\n')
        self.assertEqual(1, log.count('Port lost: '), log)
        self.assertEqual(1, log.count('Port back: '), log)
        after_loss = log[log.index('Port lost: '):].split('\n')[1:-1]
        self.assertEqual('Port back: %s' % port, after_loss[0], log)

    @staticmethod
    def stop_monitor(monitor, broker):
        """The monitor ends with its broker; killed only if it will not."""
        broker.stop()
        try:
            monitor.wait(timeout=10)
        except AssertionError:
            monitor.stop()


def main():
    global TREE, SETTINGS_LINE, FILE_PORT, MISSING_PORT, LOST_LINE
    parser = argparse.ArgumentParser()
    parser.add_argument('--build', required=True)
    parser.add_argument('--source', required=True)
    parser.add_argument('--settings-line', type=int, required=True)
    parser.add_argument('--file-port', type=int, required=True)
    parser.add_argument('--missing-port', type=int, required=True)
    parser.add_argument('--lost-line', type=int, required=True)
    args, rest = parser.parse_known_args()
    TREE = Tree(args.build, args.source, 'line_e2e_logs')
    SETTINGS_LINE = args.settings_line
    FILE_PORT = args.file_port
    MISSING_PORT = args.missing_port
    LOST_LINE = args.lost_line
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == '__main__':
    main()
