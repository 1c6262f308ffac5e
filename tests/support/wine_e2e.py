"""What the end-to-end tests driven from Python share: the build's Windows
programs run under wine through tools/wine-run, each one's output in files of
its own; the device's end of a virtual line; a broker started as a user starts
one; waiting for events with a generous limit; stopping every process by its
PID. configure() says where the build, the sources and the logs are before
anything else is used.
"""
import os
import re
import select
import subprocess
import time

# The longest any one awaited event may take, on a loaded machine under wine.
WAIT_S = 60

BUILD = None
SOURCE = None
LOGS = None


def configure(build, source, logs):
    """build and source trees; logs, a folder of the build for the output."""
    global BUILD, SOURCE, LOGS
    BUILD = os.path.abspath(build)
    SOURCE = os.path.abspath(source)
    LOGS = os.path.join(BUILD, logs)


def until(condition, what, timeout=WAIT_S):
    """Polls condition until it gives something true, and returns that."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise AssertionError('gave up waiting for ' + what)
        time.sleep(0.02)


def windows_path(path):
    """The path as a wine program names it: Z: is the Unix root."""
    return 'Z:' + os.path.abspath(path).replace('/', '\\')


def log_dir():
    os.makedirs(LOGS, exist_ok=True)
    return LOGS


class WineProgram:
    """A Windows program of the build, run through tools/wine-run (which
    execs wine, so the PID is the program's), its output in files."""

    def __init__(self, name, exe, args):
        self.name = name
        self.out_path = os.path.join(log_dir(), name + '.out')
        self.err_path = os.path.join(log_dir(), name + '.err')
        command = [os.path.join(SOURCE, 'tools', 'wine-run'), BUILD, os.path.join(BUILD, 'bin', exe)]
        with open(self.out_path, 'wb') as out, open(self.err_path, 'wb') as err:
            self.process = subprocess.Popen(command + list(args), stdin=subprocess.DEVNULL,
                                            stdout=out, stderr=err)

    @staticmethod
    def _read(path):
        with open(path, 'rb') as file:
            return file.read().decode('latin-1')

    def output(self):
        return self._read(self.out_path)

    def errors(self):
        return self._read(self.err_path)

    def describe(self):
        return '%s said:\n%s%s' % (self.name, self.output(), self.errors())

    def wait_for_output(self, regex):
        """The first match of regex in standard output; fails if the program
        ends without writing it."""
        def found():
            ended = self.process.poll() is not None
            match = re.search(regex, self.output())
            if match:
                return match
            if ended:
                raise AssertionError('%s ended (%s) without writing %r; %s'
                                     % (self.name, self.process.returncode, regex, self.describe()))
            return None
        return until(found, '%r from %s' % (regex, self.name))

    def wait(self, timeout=WAIT_S):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError('%s did not end within %d s; %s' % (self.name, timeout, self.describe()))

    def stop(self):
        stop_process(self.process)


class Device:
    """The device's end of a virtual line."""

    def __init__(self, line):
        self.fd = os.open(os.path.join(BUILD, 'lines', 'com%d.dev' % line),
                          os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        self.drain()

    def drain(self):
        """Drops whatever an earlier test left unread."""
        while select.select([self.fd], [], [], 0)[0]:
            try:
                if not os.read(self.fd, 65536):
                    return
            except BlockingIOError:
                return

    def write(self, data):
        view = memoryview(data)
        while view:
            if not select.select([], [self.fd], [], WAIT_S)[1]:
                raise AssertionError('the line took no bytes for %d s' % WAIT_S)
            try:
                view = view[os.write(self.fd, view):]
            except BlockingIOError:
                pass

    def read(self, count):
        """Exactly count bytes from the port's side."""
        return read_exactly(self.fd, count, 'the device')

    def close(self):
        os.close(self.fd)


def linux_pids_running(*words):
    """PIDs of processes whose command line holds every word."""
    pids = []
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open('/proc/%s/cmdline' % entry, 'rb') as file:
                line = file.read().replace(b'\0', b' ').decode('latin-1')
        except OSError:
            continue
        if all(word in line for word in words):
            pids.append(int(entry))
    return pids


class Broker:
    """A broker on the port end of a line, started as a user starts one
    (broker_cli start), and told to quit by its thread."""

    def __init__(self, name, line, options, baud):
        """options: start's own, as ['--no-push'] or ['--status']."""
        self.name = name
        self.port_name = '\\\\.\\COM%d' % line
        self.log_path = os.path.join(log_dir(), name + '.log')
        if os.path.exists(self.log_path):
            os.remove(self.log_path)
        starter = WineProgram(name + '.start', 'broker_cli.exe',
                              ['--log', windows_path(self.log_path), 'start'] + list(options) +
                              [self.port_name, str(baud)])
        if starter.wait() != 0:
            raise AssertionError('the broker did not start; ' + starter.describe())
        self.thread = starter.wait_for_output(r'thread (\d+)').group(1)
        # broker_cli started it, so the test knows it only by its command line:
        # this build's exe on this line.
        exe = windows_path(os.path.join(BUILD, 'bin', 'port_broker.exe'))
        self.pids = linux_pids_running(exe, self.port_name)

    def log(self):
        with open(self.log_path, 'rb') as file:
            return file.read().decode('latin-1')

    def quit(self):
        quitter = WineProgram(self.name + '.quit', 'broker_cli.exe', ['--broker', self.thread, 'quit'])
        return quitter.wait() == 0

    def stop(self):
        """Quits it if it still runs; kills it by PID if it will not."""
        def ended():
            return all(not os.path.exists('/proc/%d' % pid) for pid in self.pids)
        if ended():
            return
        self.quit()
        try:
            until(ended, 'the broker to end', timeout=10)
        except AssertionError:
            for pid in self.pids:
                try:
                    os.kill(pid, 9)
                except ProcessLookupError:
                    pass


def stop_process(process):
    if process.poll() is None:
        process.kill()
    process.wait()
    for pipe in (process.stdin, process.stdout):
        if pipe is not None:
            pipe.close()


def read_exactly(fd, count, what):
    """Exactly count bytes from fd (blocking or not) within WAIT_S."""
    got = bytearray()
    deadline = time.monotonic() + WAIT_S
    while len(got) < count:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise AssertionError('%s gave %d of %d bytes' % (what, len(got), count))
        try:
            chunk = os.read(fd, count - len(got))
        except BlockingIOError:
            continue
        if not chunk:
            raise AssertionError('%s ended after %d of %d bytes' % (what, len(got), count))
        got += chunk
    return bytes(got)
