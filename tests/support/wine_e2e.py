"""What the Python end-to-end scripts share: the Windows programs of a build
run under wine through tools/wine-run, the device played at the far end of a
virtual line, a broker started as a user starts one (broker_cli start), and
waits for events with generous limits. Every process a script starts is
stopped by its PID.
"""
import os
import re
import select
import subprocess
import time

# The longest any one awaited event may take, on a loaded machine under wine.
WAIT_S = 60
# A device much faster than any UART: a pty has no flow control, so a device
# that writes unpaced outruns the broker and its bytes are lost.
DEVICE_BYTES_PER_S = 1000000


class Tree:
    """A Windows build tree, the source it was built from, and the folder
    where a script keeps the output of the programs it runs."""

    def __init__(self, build, source, logs):
        self.build = os.path.abspath(build)
        self.source = os.path.abspath(source)
        self.logs = os.path.join(self.build, logs)
        os.makedirs(self.logs, exist_ok=True)

    def exe(self, name):
        return os.path.join(self.build, 'bin', name)

    def port_end(self, line):
        """The port end of line n as Linux names it (what COMn leads to)."""
        return os.path.join(self.build, 'lines', 'com%d' % line)

    def log_path(self, name):
        return os.path.join(self.logs, name)

    def virtual_line(self, action, line):
        """Starts or stops line n (tools/virtual-line)."""
        subprocess.run([os.path.join(self.source, 'tools', 'virtual-line'), action,
                        os.path.join(self.build, 'lines'), 'com%d' % line],
                       stdin=subprocess.DEVNULL, check=True, timeout=WAIT_S)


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


def com_path(line):
    """The device path of COMn, the form every COM number may take."""
    return '\\\\.\\COM%d' % line


def read_text(path):
    with open(path, 'rb') as file:
        return file.read().decode('latin-1')


class WineProgram:
    """A Windows program of the build, run through tools/wine-run (which
    execs wine, so the PID is the program's), its output in files."""

    def __init__(self, tree, name, exe, args):
        self.name = name
        self.out_path = tree.log_path(name + '.out')
        self.err_path = tree.log_path(name + '.err')
        command = [os.path.join(tree.source, 'tools', 'wine-run'), tree.build, tree.exe(exe)]
        with open(self.out_path, 'wb') as out, open(self.err_path, 'wb') as err:
            self.process = subprocess.Popen(command + list(args), stdin=subprocess.DEVNULL,
                                            stdout=out, stderr=err)

    def output(self):
        return read_text(self.out_path)

    def errors(self):
        return read_text(self.err_path)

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
        """Its exit status: a Windows exit code as wine gives it, the low 8 bits."""
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError('%s did not end within %d s; %s' % (self.name, timeout, self.describe()))

    def stop(self):
        stop_process(self.process)


class Device:
    """The device's end of a virtual line."""

    def __init__(self, tree, line):
        self.fd = os.open(tree.port_end(line) + '.dev', os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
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
        if self.fd is not None:
            os.close(self.fd)
            self.fd = None


def text_mode(text):
    """A Windows program's text-mode output with Linux line ends."""
    return text.replace('\r\n', '\n')


def write_paced(device, data):
    started = time.monotonic()
    chunk = 1024
    for offset in range(0, len(data), chunk):
        ahead = started + offset / DEVICE_BYTES_PER_S - time.monotonic()
        if ahead > 0:
            time.sleep(ahead)
        device.write(data[offset:offset + chunk])


def numbered(first, count):
    """Printable bytes, each stretch of seven unlike any other: a byte out
    of place, twice or missing shows."""
    return b''.join(b'%06d,' % n for n in range(first, first + count))


BURST = re.compile(r'\d\d:\d\d:\d\d\.\d{3} \[ring (\d+), (\d+) bytes\] (.*)')
LINE_DOWN = re.compile(r'\d\d:\d\d:\d\d\.\d{3} \[line down\]')
LINE_BACK = re.compile(r'\d\d:\d\d:\d\d\.\d{3} \[line back\]')


class TextMonitor(WineProgram):
    """broker_cli monitor TAG text on the broker the options name (--port N
    or --broker THREAD): every burst on a line of its own."""

    def __init__(self, tree, name, broker_options, tag):
        super().__init__(tree, name, 'broker_cli.exe', list(broker_options) + ['monitor', str(tag), 'text'])

    def rows(self):
        """Its output after the heading, each whole line parsed: ('burst',
        ring start, count, bytes) or ('down',) or ('back',)."""
        rows = []
        for line in text_mode(self.output()).split('\n')[1:-1]:
            match = BURST.fullmatch(line)
            if match:
                # Only printable bytes without backslashes are sent: the text is the bytes.
                rows.append(('burst', int(match.group(1)), int(match.group(2)), match.group(3).encode('latin-1')))
            elif LINE_DOWN.fullmatch(line):
                rows.append(('down',))
            elif LINE_BACK.fullmatch(line):
                rows.append(('back',))
            else:
                raise AssertionError('the monitor printed %r; %s' % (line, self.describe()))
        return rows

    def received(self):
        return b''.join(row[3] for row in self.rows() if row[0] == 'burst')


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


def brokers_running(tree, port_name):
    """PIDs of this build's brokers on that port: broker_cli starts them, so
    a script knows them only by their command line."""
    return linux_pids_running(windows_path(tree.exe('port_broker.exe')), port_name)


def start_options(options):
    """broker_cli start's options for a broker that has what they name and no
    more: start gives --stay and --status unless told not to, and a test that
    does not name them wants a broker without them."""
    options = list(options)
    for name in ('stay', 'status'):
        if '--' + name not in options and '--no-' + name not in options:
            options.append('--no-' + name)
    return options


class CliBroker:
    """A broker on the port end of a line, started as a user starts one
    (broker_cli --log LOG start OPTIONS PORT BAUD), and told to quit by its
    thread. It has --stay or --status only when options name them (so that
    the broker ends with its last client, as one started without options
    does), unless defaults is true: then it is the broker broker_cli start
    gives anyone who names neither."""

    def __init__(self, tree, name, line, options, baud, defaults=False):
        self.tree = tree
        self.name = name
        self.port_name = com_path(line)
        self.log_path = tree.log_path(name + '.log')
        if os.path.exists(self.log_path):
            os.remove(self.log_path)
        options = list(options) if defaults else start_options(options)
        self.starter = WineProgram(tree, name + '.start', 'broker_cli.exe',
                                   ['--log', windows_path(self.log_path), 'start'] + options
                                   + [self.port_name, str(baud)])
        if self.starter.wait() != 0:
            raise AssertionError('the broker did not start; ' + self.starter.describe())
        self.thread = self.starter.wait_for_output(r'thread (\d+)').group(1)
        self.pids = brokers_running(tree, self.port_name)

    def log(self):
        return read_text(self.log_path)

    def quit(self):
        quitter = WineProgram(self.tree, self.name + '.quit', 'broker_cli.exe',
                              ['--broker', self.thread, 'quit'])
        return quitter.wait() == 0

    def ended(self):
        return all(not os.path.exists('/proc/%d' % pid) for pid in self.pids)

    def stop(self):
        """Quits it if it still runs; kills it by PID if it will not."""
        if self.ended():
            return
        self.quit()
        try:
            until(self.ended, 'the broker to end', timeout=10)
        except AssertionError:
            kill_pids(self.pids)


def kill_pids(pids):
    for pid in pids:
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
