#!/usr/bin/python3
"""The broker as people who run it every day meet it, end to end under wine.

One broker for each port number: a second broker on a served line, by the
same name or by another name with the same number, is refused before it opens
the port, while the first one's client takes a stream checked byte for byte;
a broker killed by its PID is followed by a new one on its line. A broker that
broker_cli starts outlives a send and ends when told to quit. Every error a
person meets on the way names its object and says why, with an exit status of
its own. Every wait is for an event with a generous limit, and every process
the test starts is stopped by its PID.

    everyday_use_e2e_test.py --build BUILD --source SOURCE --served-line N
                             --killed-line M --started-line K --missing-port P [unittest options]

The three lines are the test's own virtual lines; nothing is ever at the
missing port's end. broker_cli finds brokers by their port number, which
asks every broker in the prefix a query: the test runs alone.
"""
import argparse
import os
import re
import signal
import sys
import termios
import threading
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
from wine_e2e import (WAIT_S, CliBroker, Device, TextMonitor, Tree, WineProgram, brokers_running,  # noqa: E402
                      com_path, kill_pids, numbered, text_mode, until, windows_path, write_paced)

TREE = None
SERVED_LINE = None
KILLED_LINE = None
STARTED_LINE = None
MISSING_PORT = None

BAUD = 9600
# Exit codes as wine hands them on: their low 8 bits.
EXIT_PORT_NOT_OPENED = -1111 & 0xFF
EXIT_ANOTHER_BROKER = -5 & 0xFF
# broker_cli's and broker_bridge's statuses.
CLI_BAD_COMMAND_LINE = 1
CLI_NO_BROKER = 2
CLI_OTHER_FAILURE = 7
CLI_SEVERAL_BROKERS = 9
CLI_LINE_SERVED = 10


def case_name(test):
    return test.id().split('.')[-1]


def run(test, name, exe, *args):
    """A program of the build run to its end: (status, standard output,
    standard error), with Linux line ends."""
    program = WineProgram(TREE, '%s.%s' % (case_name(test), name), exe, args)
    test.addCleanup(program.stop)
    status = program.wait()
    return status, text_mode(program.output()), text_mode(program.errors())


def cli(test, name, *args):
    return run(test, name, 'broker_cli.exe', *args)


def started_broker(test, name, line, *options):
    """A broker as broker_cli start gives anyone (--stay, --status, push),
    quit at the test's end, killed if it will not go."""
    broker = CliBroker(TREE, '%s.%s' % (case_name(test), name), line, options, BAUD, defaults=True)
    test.addCleanup(broker.stop)
    return broker


def device_of(test, line):
    device = Device(TREE, line)
    test.addCleanup(device.close)
    return device


def monitor_of(test, name, broker, line, tag):
    """broker_cli monitor TAG text on the broker, once it has registered."""
    monitor = TextMonitor(TREE, '%s.%s' % (case_name(test), name), ['--broker', broker.thread], tag)
    test.addCleanup(monitor.stop)
    monitor.wait_for_output(r'monitoring the broker on port %d as tag %d\r?\n' % (line, tag))
    return monitor


def port_end_speed(line):
    """The rate the port end of the line is set to, as Linux sees it."""
    fd = os.open(TREE.port_end(line), os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    try:
        return termios.tcgetattr(fd)[4]
    finally:
        os.close(fd)


class Streamer:
    """The device sending numbered bytes, paced as a device is, on a thread
    of its own while the test does other things."""

    def __init__(self, device, data):
        self.data = data
        self.failure = None
        self.thread = threading.Thread(target=self.send, args=(device,))
        self.thread.start()

    def send(self, device):
        try:
            write_paced(device, self.data)
        except Exception as failure:  # told by finish, on the test's own thread
            self.failure = failure

    def finish(self):
        self.thread.join(WAIT_S)
        if self.thread.is_alive() or self.failure is not None:
            raise AssertionError('the device did not send its stream: %r' % self.failure)


def quit_and_wait(test, monitor, broker):
    """Quits the broker; its monitor ends with it."""
    test.assertTrue(broker.quit(), 'the broker would not quit')
    until(broker.ended, 'the broker to end')
    monitor.wait()


class OneBrokerForEachPortNumberTest(unittest.TestCase):
    def test_a_second_broker_on_a_served_line_is_refused_and_the_first_loses_nothing(self):
        line = SERVED_LINE
        # Another name with the same port number (the last two digits), as
        # COM1 and \\.\COM101 are; nothing is at its end.
        port, other_name = com_path(line), com_path(200 + line)
        device = device_of(self, line)
        broker = started_broker(self, 'first', line)
        monitor = monitor_of(self, 'monitor', broker, line, 1)
        speed = port_end_speed(line)

        stream = numbered(0, 60000)
        streamer = Streamer(device, stream)
        refused = 'Port %s not opened: another broker serves port number %d\n'
        for number, (args, said) in enumerate([
                ([port, str(BAUD)], refused % (port, line)),
                ([other_name, str(BAUD)], refused % (other_name, line)),
                (['--push', '--status', other_name, '9600'], refused % (other_name, line)),
                (['--stay', port, '4000000'], refused % (port, line))]):
            with self.subTest(broker=' '.join(args)):
                second = WineProgram(TREE, '%s.second%d' % (case_name(self), number), 'port_broker.exe', args)
                self.addCleanup(second.stop)
                self.assertEqual(EXIT_ANOTHER_BROKER, second.wait(), second.describe())
                self.assertEqual(said, second.output())
        for number, name in enumerate([port, other_name]):
            with self.subTest(start=name):
                status, out, err = cli(self, 'start%d' % number, 'start', name, '4000000')
                self.assertEqual(CLI_LINE_SERVED, status, out + err)
                self.assertEqual('', out)
                self.assertIn('broker_cli: the broker did not open %s: another broker serves port number %d '
                              '(exit code -5); it is served by the broker of process ' % (name, line), err)
                self.assertIn(', thread %s, %d baud, push mode (broker_cli --port %d status tells more)\n'
                              % (broker.thread, BAUD, line), err)

        streamer.finish()
        until(lambda: len(monitor.received()) >= len(stream), 'the whole stream at the monitor')
        self.assertEqual(stream, monitor.received())
        # The line as the first broker set it, and its status its own.
        self.assertEqual(speed, port_end_speed(line))
        status, out, err = cli(self, 'list', '--broker', broker.thread, 'list')
        self.assertEqual(0, status, err)
        self.assertIn('  line: %d baud 8N1, flow none, DTR driver, RTS driver, up\n' % BAUD, out)
        self.assertEqual(broker.pids, brokers_running(TREE, port))
        self.assertEqual([], brokers_running(TREE, other_name))
        quit_and_wait(self, monitor, broker)
        self.assertNotIn('Port ', broker.log())

    def test_a_new_broker_takes_the_line_and_its_block_over_from_one_that_was_killed(self):
        line = KILLED_LINE
        device = device_of(self, line)
        killed = started_broker(self, 'killed', line)
        # A client stopped while it maps the block keeps the block there
        # after its broker is gone: the next broker takes it over.
        holder = monitor_of(self, 'holder', killed, line, 1)
        before = numbered(0, 1000)
        write_paced(device, before)
        until(lambda: holder.received() == before, 'the first broker\'s bytes at its client')
        os.kill(holder.process.pid, signal.SIGSTOP)
        self.addCleanup(lambda: holder.process.poll() is None and os.kill(holder.process.pid, signal.SIGCONT))
        kill_pids(killed.pids)
        until(killed.ended, 'the killed broker to be gone')

        taker = started_broker(self, 'taker', line)
        self.assertNotEqual(killed.thread, taker.thread)
        os.kill(holder.process.pid, signal.SIGCONT)
        self.assertEqual(CLI_NO_BROKER, holder.wait(), holder.describe())
        self.assertIn('broker_cli: the broker has ended', text_mode(holder.errors()))

        monitor = monitor_of(self, 'monitor', taker, line, 2)
        after = numbered(1000, 30000)
        write_paced(device, after)
        until(lambda: len(monitor.received()) >= len(after), 'the new broker\'s stream at its client')
        self.assertEqual(after, monitor.received())
        # The ring goes on from where the killed broker left it.
        first = monitor.rows()[0]
        self.assertEqual(len(before), first[1], first)
        status, out, err = cli(self, 'status', '--broker', taker.thread, 'status')
        self.assertEqual(0, status, err)
        self.assertIn('  traffic    %d bytes in' % len(after), out)
        quit_and_wait(self, monitor, taker)


class ABrokerThatStaysTest(unittest.TestCase):
    def test_a_started_broker_outlives_a_send_and_ends_when_told_to_quit(self):
        line = STARTED_LINE
        device = device_of(self, line)
        broker = started_broker(self, 'staying', line)
        self.assertIn('push mode, stays until told to quit', broker.starter.output())
        for number in range(2):
            status, out, err = cli(self, 'send%d' % number, '--broker', broker.thread, 'send', '2', 'text',
                                   'HELLO %d\\r\\n' % number)
            self.assertEqual(0, status, out + err)
            self.assertEqual(b'HELLO %d\r\n' % number, device.read(9))
            until(lambda: broker.log().endswith('NO CLIENT!\n'), 'the last client\'s going in the log')
        self.assertFalse(broker.ended())
        status, out, err = cli(self, 'list', '--broker', broker.thread, 'list')
        self.assertEqual(0, status, err)
        self.assertIn('  line: %d baud 8N1, flow none, DTR driver, RTS driver, up\n' % BAUD, out)
        self.assertTrue(broker.quit())
        until(broker.ended, 'the broker to end once told')
        log = broker.log()
        self.assertEqual(2, log.count('NO CLIENT!\n'), log)
        self.assertRegex(log, r'\nQuit: CLIENT=[0-9A-F]+,0\nExit!\Z')

    def test_without_stay_a_send_ends_the_broker_as_it_always_did(self):
        line = STARTED_LINE
        broker = started_broker(self, 'leaving', line, '--no-stay', '--no-status')
        self.assertNotIn('stays', broker.starter.output())
        self.assertNotIn('  line:', broker.starter.output())
        status, out, err = cli(self, 'send', '--broker', broker.thread, 'send', '2', 'text', 'BYE')
        self.assertEqual(0, status, out + err)
        until(broker.ended, 'the broker to end with its last client')
        self.assertTrue(broker.log().endswith('NO CLIENT!\nExit!'), broker.log())

    def test_quiet_reads_leave_out_the_read_lines_and_nothing_else(self):
        line = STARTED_LINE
        device = device_of(self, line)
        broker = started_broker(self, 'quiet', line, '--quiet-reads')
        monitor = monitor_of(self, 'monitor', broker, line, 1)
        stream = numbered(0, 3000)
        write_paced(device, stream)
        until(lambda: monitor.received() == stream, 'the stream at the monitor')
        quit_and_wait(self, monitor, broker)
        log = broker.log()
        self.assertNotIn('Read: ', log)
        for line_start in ('hCom->Open success\n', 'Open ComPort=', 'Capabilities: CLIENT=', 'Register: CLIENT=',
                           'Quit: CLIENT='):
            self.assertIn(line_start, log)
        self.assertTrue(log.endswith('Exit!'), log)


class ErrorsThatSayWhyTest(unittest.TestCase):
    """Each error as (command, status, words that must appear): the object
    it is about, and the system's words for why."""

    def system_words(self, *args):
        """What the system says of a port that will not open, as the broker
        logs it: the test compares with the system's own words, never with
        a text of its own."""
        status, out, _ = run(self, 'words', 'port_broker.exe', *args)
        self.assertEqual(EXIT_PORT_NOT_OPENED, status, out)
        return re.match(r'Handle Exception, Message:(.+?)\.?\n', out).group(1)

    def test_each_error_names_its_object_and_why_with_a_status_of_its_own(self):
        missing = com_path(MISSING_PORT)
        not_found = self.system_words(missing)
        no_log = windows_path('/nonexistent/x.log')
        brokers = [started_broker(self, 'one', SERVED_LINE), started_broker(self, 'other', KILLED_LINE)]
        cases = [
            (['broker_cli.exe', 'start', missing], CLI_NO_BROKER,
             ['broker_cli: the broker could not open its port %s: %s (exit code -1111)\n' % (missing, not_found)]),
            (['broker_cli.exe', '--log', windows_path(TREE.log_path(case_name(self) + '.log')), 'start', '--no-stay',
              missing], CLI_NO_BROKER, ['its port %s: %s (exit code -1111)\n' % (missing, not_found)]),
            (['broker_cli.exe', '--log', no_log, 'start', com_path(STARTED_LINE)], CLI_OTHER_FAILURE,
             ['broker_cli: cannot open the log %s (error 3: ' % no_log]),
            (['broker_cli.exe', 'start', com_path(SERVED_LINE)], CLI_LINE_SERVED,
             ['another broker serves port number %d' % SERVED_LINE, 'thread %s,' % brokers[0].thread]),
            (['broker_cli.exe', 'start', com_path(STARTED_LINE), '0'], CLI_BAD_COMMAND_LINE,
             ['broker_cli: not a baud rate: 0 (a rate is a whole number above 0)\n'
              'broker_cli --help shows the usage\n']),
            (['broker_cli.exe', 'frobnicate'], CLI_BAD_COMMAND_LINE,
             ['broker_cli: unknown command: frobnicate\nbroker_cli --help shows the usage\n']),
            (['broker_bridge.exe', '--bogus'], CLI_BAD_COMMAND_LINE,
             ['broker_bridge: unknown option: --bogus\nbroker_bridge --help shows the usage\n']),
            # Two brokers at least: the test's own, and any another left.
            (['broker_cli.exe', 'quit'], CLI_SEVERAL_BROKERS,
             [' brokers found; choose one with --port or --broker\n']),
            (['broker_cli.exe', 'send', '1', 'text', 'x'], CLI_SEVERAL_BROKERS, [' brokers found']),
            (['broker_bridge.exe', '--listen', '127.0.0.1:0'], CLI_SEVERAL_BROKERS,
             [' brokers found; choose one with --port or --broker\n']),
            (['port_broker.exe', '--stay', missing], EXIT_PORT_NOT_OPENED,
             ['Port %s not opened: %s\n' % (missing, not_found)]),
            (['port_broker.exe', '--help'], 0, ['usage: port_broker [OPTIONS] [PORT [BAUD]]\n', '--stay']),
            (['port_broker.exe', '--version'], 0, ['port_broker ']),
        ]
        for number, (args, expected, words) in enumerate(cases):
            with self.subTest(command=' '.join(args)):
                status, out, err = run(self, 'case%d' % number, *args)
                self.assertEqual(expected, status, out + err)
                said = out + err
                for word in words:
                    self.assertIn(word, said)
                if expected == CLI_BAD_COMMAND_LINE:
                    self.assertEqual(2, err.count('\n'), 'one line and the pointer to --help: ' + err)
                if expected == CLI_SEVERAL_BROKERS:
                    self.assertRegex(err, r'\A\w+: ([2-9]|\d\d+) brokers found')
        self.assertRegex(run(self, 'version', 'port_broker.exe', '--version')[1], r'\Aport_broker \d+\.\d+\.\d+\n\Z')
        self.assertEqual([], brokers_running(TREE, missing))
        for broker in brokers:
            self.assertFalse(broker.ended())


def main():
    global TREE, SERVED_LINE, KILLED_LINE, STARTED_LINE, MISSING_PORT
    parser = argparse.ArgumentParser()
    parser.add_argument('--build', required=True)
    parser.add_argument('--source', required=True)
    parser.add_argument('--served-line', type=int, required=True)
    parser.add_argument('--killed-line', type=int, required=True)
    parser.add_argument('--started-line', type=int, required=True)
    parser.add_argument('--missing-port', type=int, required=True)
    args, rest = parser.parse_known_args()
    TREE = Tree(args.build, args.source, 'everyday_use_e2e_logs')
    SERVED_LINE, KILLED_LINE, STARTED_LINE = args.served_line, args.killed_line, args.started_line
    MISSING_PORT = args.missing_port
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == '__main__':
    main()
