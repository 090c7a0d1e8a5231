"""Processes the benchmark drives: vorlix on a pseudo-terminal of our own, laptop-sim, and a
tiny far end that holds a send with XOFF. Every serial port here is a pty."""
import fcntl
import os
import re
import signal
import struct
import subprocess
import termios
import threading
import time

CURSOR_QUESTION = b"\x1b[6n"
ATTRIBUTES_QUESTION = b"\x1b[c"


def task_cpu_ns(pid):
    """CPU time of every live thread of pid, in ns (schedstat: exact, unlike clock ticks)."""
    total = 0
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            try:
                with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                    total += int(f.read().split()[0])
            except (FileNotFoundError, ProcessLookupError):
                pass
    except FileNotFoundError:
        pass
    return total


def proc_io(pid):
    values = {}
    with open(f"/proc/{pid}/io") as f:
        for line in f:
            key, value = line.split(":")
            values[key] = int(value)
    return values


class Vorlix:
    """vorlix with its terminal on a pty we hold: answers the terminal questions, counts and
    keeps what it writes, sends keys, and collects CPU time and peak RSS at the end."""

    def __init__(self, binary, args, env_extra, cwd, wrapper=None):
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        env = dict(os.environ)
        env.update({"TERM": "xterm", "LANG": "C.UTF-8"})
        for i in range(1, 5):
            env[f"VORLIX_COM{i}"] = f"/nonexistent/vorlix-bench-com{i}"
        env.update(env_extra)
        # setsid -c makes the pty our child's controlling terminal; it execs in place (the
        # child of Popen leads no group), so the pid is vorlix's own (or its wrapper's).
        argv = ["setsid", "-c"] + (wrapper or []) + [binary] + args
        self.popen = subprocess.Popen(argv, stdin=slave, stdout=slave, stderr=slave, cwd=cwd,
                                      env=env, close_fds=True)
        self.pid = self.popen.pid
        os.close(slave)
        self.master = master
        self.out = bytearray()
        self.lock = threading.Lock()
        self.changed = threading.Condition(self.lock)
        self.closed = False
        self.rusage = None
        self.peak_kb = 0
        self.status = None
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        tail = b""
        while True:
            try:
                data = os.read(self.master, 65536)
            except OSError:
                data = b""
            if not data:
                with self.lock:
                    self.closed = True
                    self.changed.notify_all()
                return
            window = tail + data
            for _ in range(window.count(CURSOR_QUESTION) - tail.count(CURSOR_QUESTION)):
                os.write(self.master, b"\x1b[1;1R")
            for _ in range(window.count(ATTRIBUTES_QUESTION) - tail.count(ATTRIBUTES_QUESTION)):
                os.write(self.master, b"\x1b[?1;2c")
            tail = window[-8:]
            with self.lock:
                self.out += data
                self.changed.notify_all()

    def written(self):
        with self.lock:
            return len(self.out)

    def wait_for(self, text, timeout, start=0):
        """Offset just past `text` in the output from `start`; raises when it never comes."""
        needle = text.encode() if isinstance(text, str) else text
        deadline = time.monotonic() + timeout
        with self.lock:
            while True:
                found = self.out.find(needle, start)
                if found >= 0:
                    return found + len(needle)
                if b"at pgm-ctr:" in self.out[start:]:
                    raise RuntimeError("vorlix stopped: " + self.last_error())
                left = deadline - time.monotonic()
                if left <= 0 or self.closed:
                    raise TimeoutError(f"vorlix never showed {text!r}; it wrote {bytes(self.out[-300:])!r}")
                self.changed.wait(min(left, 0.2))

    def last_error(self):
        text = bytes(self.out).decode("latin-1")
        found = re.findall(r"Error[^\x1b\r\n]*at pgm-ctr:[^\x1b\r\n]*", text)
        return found[-1] if found else "(no error text)"

    def keys(self, text):
        os.write(self.master, text.encode() if isinstance(text, str) else text)

    def cpu_ns(self):
        return task_cpu_ns(self.pid)

    def io(self):
        return proc_io(self.pid)

    def finish(self, timeout=10, poll=0.02):
        """Waits for the exit, looking every `poll` s; kills it after `timeout`. Returns the
        rusage."""
        deadline = time.monotonic() + timeout
        while True:
            pid, status, usage = os.wait4(self.pid, os.WNOHANG)
            if pid == self.pid:
                self.status, self.rusage = status, usage
                break
            if time.monotonic() > deadline:
                os.kill(self.pid, signal.SIGKILL)
                _, self.status, self.rusage = os.wait4(self.pid, 0)
                break
            time.sleep(poll)
        self.reader.join(2)
        os.close(self.master)
        return self.rusage

    def peak_rss_kb(self):
        """The resident high-water mark of the running program. wait4's ru_maxrss would carry
        the size of the forking Python as well, so the mark is read before the exit."""
        try:
            with open(f"/proc/{self.pid}/status") as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        self.peak_kb = int(line.split()[1])
        except FileNotFoundError:
            pass
        return self.peak_kb

    def open_receive(self, name, start=0):
        """From the menu: "R", `name`; returns the output position once the receive waits."""
        p = self.wait_for("File to Receive:", 30, self.wait_for_menu_then("r", start))
        self.keys(name + "\r")
        return self.wait_for("Press any key to end transfer...", 30, p)

    def open_send(self, name, start=0):
        """From the menu: "S", `name`; returns the output position once the send waits for its
        start key."""
        p = self.wait_for("File to Send:", 30, self.wait_for_menu_then("s", start))
        self.keys(name + "\r")
        return self.wait_for("then any key here to start transfer...", 30, p)

    def wait_for_menu_then(self, key, start=0):
        p = self.wait_for("<Q>uit", 60, start)
        self.keys(key)
        return p

    def quit_at_menu(self, start=0):
        self.wait_for("<Q>uit", 10, start)
        self.peak_rss_kb()
        self.keys("q")
        return self.finish()


class LaptopSim:
    """laptop-sim with its summaries ('key: value' blocks, one per transfer)."""

    def __init__(self, binary, args):
        self.proc = subprocess.Popen([binary] + args, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, start_new_session=True)
        self.summaries = []
        self.lock = threading.Condition()
        self.port = None
        current = {}
        for raw in self.proc.stdout:
            line = raw.decode(errors="replace").rstrip("\n")
            if line.startswith("port: "):
                self.port = line[6:]
                break
        if not self.port:
            raise RuntimeError("laptop-sim printed no port")
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        current = {}
        for raw in self.proc.stdout:
            line = raw.decode(errors="replace").rstrip("\n")
            if ": " in line:
                key, value = line.split(": ", 1)
                current[key] = value
            elif not line and current:
                with self.lock:
                    self.summaries.append(current)
                    self.lock.notify_all()
                current = {}
        with self.lock:
            if current:
                self.summaries.append(current)
            self.lock.notify_all()

    def start_save(self):
        self.proc.send_signal(signal.SIGUSR1)

    def summary(self, index, timeout):
        deadline = time.monotonic() + timeout
        with self.lock:
            while len(self.summaries) <= index:
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError("laptop-sim gave no summary")
                self.lock.wait(min(left, 0.2))
            return self.summaries[index]

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.reader.join(2)


class XoffFarEnd:
    """A far end of our own on a pty: answers the first byte it gets with XOFF and sends XON
    only when told; swallows everything."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        self.port = os.ttyname(self.slave)
        self.received = 0
        self.xoff_sent = threading.Event()
        self.done = False
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        import select
        while not self.done:
            ready, _, _ = select.select([self.master], [], [], 0.2)
            if not ready:
                continue
            try:
                data = os.read(self.master, 4096)
            except OSError:
                time.sleep(0.05)
                continue
            self.received += len(data)
            if data and not self.xoff_sent.is_set():
                os.write(self.master, b"\x13")
                self.xoff_sent.set()

    def release(self):
        os.write(self.master, b"\x11")

    def close(self):
        self.done = True
        self.reader.join(2)
        os.close(self.master)
        os.close(self.slave)
