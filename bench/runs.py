"""One measured run each: a receive from laptop-sim, a send to laptop-sim, a baseline sender,
and vorlix waiting at the menu, in an empty receive and in a send held by XOFF."""
import os
import random
import re
import subprocess
import tempfile
import time

from procs import LaptopSim, Vorlix, XoffFarEnd

LINE_RATE = 1920  # bytes/s at 19200 bit/s, 10 bits a byte
MIB = 1024 * 1024


class Tools:
    def __init__(self, build):
        build = os.path.abspath(build)
        self.vorlix = os.path.join(build, "vorlix")
        self.sim = os.path.join(build, "tools", "laptop-sim", "laptop-sim")


def every_byte_data(size, seed=1):
    return random.Random(seed).randbytes(size)


def text_data(size):
    """Text a laptop can load: no 17, 19 or 26 inside, CR LF line ends."""
    out = bytearray()
    n = 0
    while len(out) < size:
        out += b"%d PRINT \"THE QUICK BROWN FOX\"; REM %08d\r\n" % (10 * n + 10, len(out))
        n += 1
    return bytes(out[:size])


def counter_updates(segment):
    """Counter updates in a stretch of terminal output that holds only counter updates:
    each one writes one run of digits."""
    return len(re.findall(rb"[0-9]+", re.sub(rb"\x1b\[[0-9;]*[A-Za-z]", b"", segment)))


def file_bytes(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return b""


def env_for(port, driver):
    env = {"VORLIX_COM1": port}
    if driver:
        env["VORLIX_DRIVER"] = driver
    return env


def end_run(v, stop_far_end, work):
    """The end of every run, however it went: vorlix ended if it has not ended itself, then
    its far end, then the run's folder removed."""
    if v.rusage is None:
        v.finish(1)
    stop_far_end()
    work.cleanup()


def receive(tools, data, rate=None, driver=None, wrapper=None, timeout=None):
    """vorlix receives `data` (+ the byte 26) from laptop-sim saving at `rate` bytes/s (None:
    the line rate). Returns figures; 'identical' tells whether the file came out whole."""
    work = tempfile.TemporaryDirectory(prefix="vorlix-bench-")
    source = os.path.join(work.name, "laptop.bin")
    with open(source, "wb") as f:
        f.write(data)
    args = ["--speed", "19200", "--repeat", "0"]
    if rate:
        args += ["--rate", str(rate)]
    sim = LaptopSim(tools.sim, args + ["save", source])
    v = Vorlix(tools.vorlix, ["t"], env_for(sim.port, driver), work.name, wrapper)
    result = {"size": len(data), "rate_asked": rate}
    try:
        p = v.open_receive("in.do")
        time.sleep(0.3)
        expected = len(data) + 1
        cpu0, out0 = v.cpu_ns(), v.written()
        t0 = time.monotonic()
        sim.start_save()
        limit = timeout or (len(data) / (rate or LINE_RATE) * 3 + 30)
        # vorlix writes to the terminal only when the counter changes: once the laptop is done,
        # the last counter update is the moment the last byte was taken from the link.
        last_out, last_change = out0, t0
        while True:
            now = time.monotonic()
            written = v.written()
            if written != last_out:
                last_out, last_change = written, now
            if sim.summaries and now - last_change > 0.5:
                break
            if b"at pgm-ctr:" in v.out[p:] or now - t0 > limit:
                break
            time.sleep(0.002)
        t1 = last_change
        cpu1, out1 = v.cpu_ns(), v.written()
        result.update(seconds=t1 - t0, cpu=(cpu1 - cpu0) / 1e9, term_bytes=out1 - out0,
                      updates=counter_updates(bytes(v.out[out0:out1])))
        v.peak_rss_kb()
        stopped = b"at pgm-ctr:" in v.out[p:]
        if stopped:
            result["error"] = v.last_error()
        else:
            v.keys(" ")
        v.quit_at_menu(p) if not stopped else v.finish()
        summary = sim.summary(0, 5) if sim.summaries else {}
        result["sim_rate"] = float(summary.get("rate", "nan"))
        got_file = file_bytes(os.path.join(work.name, "IN.DO"))
        result["identical"] = got_file == data + b"\x1a"
        result["lost"] = max(0, expected - len(got_file)) if not result["identical"] else 0
        if not result["identical"] and result["lost"] == 0:
            result["lost"] = sum(1 for a, b in zip(got_file, data + b"\x1a") if a != b)
    finally:
        end_run(v, sim.stop, work)
    result["maxrss_kb"] = v.peak_kb
    result["bytes_per_s"] = len(data) / result["seconds"] if result.get("seconds") else 0
    return result


def vorlix_args(speed):
    """vorlix's command line for COM1 at `speed` bit/s."""
    return ["t"] if speed == 19200 else []


def load_figures(summary):
    """The figures of a load's summary every send row reads."""
    return {
        "lost": int(summary["bytes_lost"]),
        "xoff": int(summary["xoff_count"]),
        "most_after_xoff": int(summary["most_after_xoff"]),
        "drain_rate": float(summary["drain_rate"]),
        "received": int(summary["bytes_received"]),
        "elapsed": float(summary["elapsed_seconds"]),
        "holds": int(summary.get("holds", "0")),
        "rate_after_hold": float(summary.get("rate_after_hold", "0")),
    }


def send(tools, data, drain=None, driver=None, sim_args=(), speed=19200, held_seconds=0.0):
    """vorlix sends `data` and the byte 26 to laptop-sim loading with a 64-byte buffer;
    `sim_args` add laptop-sim options (a drain profile, a latency, holds that last
    `held_seconds` in all)."""
    work = tempfile.TemporaryDirectory(prefix="vorlix-bench-")
    with open(os.path.join(work.name, "OUT.DO"), "wb") as f:
        f.write(data)
    out = os.path.join(work.name, "got")
    args = ["--speed", str(speed), "--repeat", "0"]
    if drain:
        args += ["--drain", str(drain)]
    args += list(sim_args)
    sim = LaptopSim(tools.sim, args + ["load", "--out", out])
    v = Vorlix(tools.vorlix, vorlix_args(speed), env_for(sim.port, driver), work.name)
    result = {"size": len(data), "drain": drain, "speed": speed}
    try:
        p = v.open_send("out.do")
        time.sleep(0.3)
        cpu0, out0 = v.cpu_ns(), v.written()
        t0 = time.monotonic()
        v.keys("\r")
        slowest = min(drain or LINE_RATE, speed // 10, 1000)
        p = v.wait_for("Do you need EOF? (Y/N)", len(data) / slowest * 3 + held_seconds + 30, p)
        t1 = time.monotonic()
        cpu1 = v.cpu_ns()
        segment = bytes(v.out[out0:p])
        segment = segment[: segment.rfind(b"\x1b[22;17H")] if b"\x1b[22;17H" in segment else segment
        v.keys("y")
        summary = sim.summary(0, 30)
        v.quit_at_menu(p)
        result.update(seconds=t1 - t0, cpu=(cpu1 - cpu0) / 1e9, term_bytes=len(segment),
                      updates=counter_updates(segment))
        result["sim_rate"] = float(summary["rate"])
        result.update(load_figures(summary))
        result["identical"] = file_bytes(out) == data
    finally:
        end_run(v, sim.stop, work)
    result["maxrss_kb"] = v.peak_kb
    result["fraction"] = result["sim_rate"] / (drain or speed // 10)
    return result


PART_SENDER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "part_sender.py")


def baseline(tools, data, command, drain=None, sim_args=(), speed=19200, held_seconds=0.0):
    """A plain sender at laptop-sim's port: `command` is 'cat' or 'ascii-xfr' with the kernel's
    XON/XOFF on (the file ends with the byte 26 so that the load ends), 'part', the sender
    that minds XOFF only between chunks of 24 bytes and ends with the byte 26 itself, or
    'per-byte', the same sender minding XOFF before every byte. `sim_args` add laptop-sim
    options (a drain profile, a latency, holds that last `held_seconds` in all)."""
    work = tempfile.TemporaryDirectory(prefix="vorlix-bench-")
    plain = os.path.join(work.name, "plain.do")
    with open(plain, "wb") as f:
        f.write(data)
    with_eof = os.path.join(work.name, "eof.do")
    with open(with_eof, "wb") as f:
        f.write(data + b"\x1a")
    out = os.path.join(work.name, "got")
    # A hold keeps the line quiet for its length: the load must not take that for the end.
    longest_hold_ms = max((int(a.split(":")[1]) for a in sim_args if ":" in str(a)), default=0)
    args = ["--speed", str(speed), "--quiet-ms", str(3000 + longest_hold_ms)]
    if drain:
        args += ["--drain", str(drain)]
    args += list(sim_args)
    sim = LaptopSim(tools.sim, args + ["load", "--out", out])
    result = {"size": len(data), "drain": drain, "speed": speed}
    own_flow = command in ("part", "per-byte")
    try:
        # 'raw' clears ixon, so ixon comes after it.
        subprocess.run(["stty", "-F", sim.port, "raw", "-echo",
                        "-ixon" if own_flow else "ixon"], check=True)
        modes = subprocess.run(["stty", "-F", sim.port, "-a"], capture_output=True,
                               text=True).stdout
        result["ixon"] = re.search(r"(?<![-\w])ixon", modes) is not None
        t0 = time.monotonic()
        if command == "cat":
            shell = f"cat '{with_eof}' > '{sim.port}'"
        elif own_flow:
            mode = "--per-byte " if command == "per-byte" else ""
            shell = f"python3 '{PART_SENDER}' {mode}'{sim.port}' '{plain}' {speed}"
        else:
            # ascii-xfr reads the port on stdin as well (as under minicom).
            shell = (f"ascii-xfr -s -n -e -l 0 -c 0 '{plain}' < '{sim.port}' > '{sim.port}'"
                     " 2>/dev/null")
        slowest = min(drain or LINE_RATE, speed // 10, 1000)
        subprocess.run(["sh", "-c", shell],
                       timeout=len(data) / slowest * 4 + held_seconds + 60)
        result["writer_seconds"] = time.monotonic() - t0
        summary = sim.summary(0, len(data) / slowest * 3 + held_seconds + 30)
        result.update(load_figures(summary))
        result["identical"] = file_bytes(out) == data
        result["delivered"] = int(summary["bytes_loaded"])
        # Bytes that reached the loading program, over laptop-sim's time: dropped bytes are
        # not progress.
        seconds = float(summary["elapsed_seconds"])
        result["sim_rate"] = result["delivered"] / seconds if seconds > 0 else 0.0
    finally:
        sim.stop()
        work.cleanup()
    result["fraction"] = result["sim_rate"] / (drain or speed // 10)
    return result


def command_send(tools, data, sim_args=(), speed=19200):
    """`vorlix send` of `data` (the byte 26 added by the command) to laptop-sim loading with
    `sim_args`; the CPU is the whole command's, from its start to its exit."""
    work = tempfile.TemporaryDirectory(prefix="vorlix-bench-")
    path = os.path.join(work.name, "prog.ba")
    with open(path, "wb") as f:
        f.write(data)
    out = os.path.join(work.name, "got")
    sim = LaptopSim(tools.sim, ["--speed", str(speed), "--repeat", "0"] + list(sim_args)
                    + ["load", "--out", out])
    result = {"size": len(data), "speed": speed}
    try:
        env = dict(os.environ)
        for i in range(1, 5):
            env[f"VORLIX_COM{i}"] = f"/nonexistent/vorlix-bench-com{i}"
        t0 = time.monotonic()
        child = subprocess.Popen([tools.vorlix, "send", "-p", sim.port, "-s", str(speed), "-q",
                                  path], env=env, stderr=subprocess.PIPE)
        _, status, usage = os.wait4(child.pid, 0)
        result["seconds"] = time.monotonic() - t0
        result["cpu"] = usage.ru_utime + usage.ru_stime
        result["exit_status"] = os.waitstatus_to_exitcode(status)
        result["stderr"] = child.stderr.read().decode(errors="replace").strip()
        summary = sim.summary(0, 30)
        result["sim_rate"] = float(summary["rate"])
        result.update(load_figures(summary))
        result["identical"] = file_bytes(out) == data
    finally:
        sim.stop()
        work.cleanup()
    return result


def idle_menu_and_empty_receive(tools, driver=None, seconds=10.0):
    """CPU of vorlix over `seconds` at the menu, then in a receive where nothing arrives."""
    work = tempfile.TemporaryDirectory(prefix="vorlix-bench-")
    source = os.path.join(work.name, "laptop.bin")
    with open(source, "wb") as f:
        f.write(b"never sent")
    sim = LaptopSim(tools.sim, ["--speed", "19200", "--repeat", "0", "save", source])
    v = Vorlix(tools.vorlix, ["t"], env_for(sim.port, driver), work.name)
    result = {}
    try:
        p = v.wait_for("<Q>uit", 60)
        time.sleep(0.5)
        c0 = v.cpu_ns()
        time.sleep(seconds)
        result["menu_cpu_pct"] = (v.cpu_ns() - c0) / 1e9 / seconds * 100
        p = v.open_receive("in.do")
        time.sleep(0.5)
        c0, o0 = v.cpu_ns(), v.written()
        time.sleep(seconds)
        result["receive_cpu_pct"] = (v.cpu_ns() - c0) / 1e9 / seconds * 100
        result["receive_idle_term_bytes"] = v.written() - o0
        v.keys(" ")
        v.quit_at_menu(p)
    finally:
        end_run(v, sim.stop, work)
    result["maxrss_kb"] = v.peak_kb
    return result


def idle_send_held(tools, driver=None, seconds=10.0):
    """CPU of vorlix over `seconds` in a send that a far end holds with XOFF."""
    work = tempfile.TemporaryDirectory(prefix="vorlix-bench-")
    with open(os.path.join(work.name, "OUT.DO"), "wb") as f:
        f.write(text_data(240))
    far = XoffFarEnd()
    v = Vorlix(tools.vorlix, ["t"], env_for(far.port, driver), work.name)
    result = {}
    try:
        p = v.open_send("out.do")
        v.keys("\r")
        if not far.xoff_sent.wait(10):
            raise RuntimeError("the send never began")
        time.sleep(0.5)
        held_at = far.received
        c0 = v.cpu_ns()
        time.sleep(seconds)
        result["held_cpu_pct"] = (v.cpu_ns() - c0) / 1e9 / seconds * 100
        result["held_bytes_meanwhile"] = far.received - held_at
        far.release()
        p = v.wait_for("Do you need EOF? (Y/N)", 30, p)
        v.keys("n")
        v.quit_at_menu(p)
    finally:
        end_run(v, far.close, work)
    result["maxrss_kb"] = v.peak_kb
    return result


HOLD_NOTICE = "The laptop holds the line (XOFF)"
LATE_OPEN_NOTICE = "It may not have been listening (COM: opened late)"
QUIT_KEY = b"\x1c"  # Ctrl-\, the terminal's quit key


def late_open_send(tools, data, opens_after, driver=None):
    """vorlix sends `data` to a laptop whose COM: opens only at the `opens_after`-th byte: the
    time from the start key to the hold notice and to the late-open hint, then Ctrl-\\ and the
    time to vorlix's exit."""
    work = tempfile.TemporaryDirectory(prefix="vorlix-bench-")
    with open(os.path.join(work.name, "OUT.DO"), "wb") as f:
        f.write(data)
    sim = LaptopSim(tools.sim, ["--speed", "19200", "--opens-after", str(opens_after), "load"])
    v = Vorlix(tools.vorlix, ["t"], env_for(sim.port, driver), work.name)
    result = {"size": len(data)}
    try:
        p = v.open_send("out.do")
        time.sleep(0.3)
        start = p
        t0 = time.monotonic()
        v.keys("\r")
        p = v.wait_for(HOLD_NOTICE, 30, p)
        result["notice_seconds"] = time.monotonic() - t0
        # The hint comes only once the early hold has lasted long enough to mean a late open.
        try:
            v.wait_for(LATE_OPEN_NOTICE, 15, p)
            result["hint_seconds"] = time.monotonic() - t0
        except TimeoutError:
            result["hint_seconds"] = None
        # The hint's row, where a cursor move comes right before it; 0: shown, row unknown.
        shown, hint = bytes(v.out[start:]), LATE_OPEN_NOTICE.encode()
        moved = re.search(rb"\x1b\[(\d+)(?:;\d+)?H" + re.escape(hint), shown)
        result["late_open_row"] = (int(moved.group(1)) if moved else
                                   0 if hint in shown else None)
        v.peak_rss_kb()
        t1 = time.monotonic()
        v.keys(QUIT_KEY)
        v.finish(10, poll=0.002)
        result["exit_seconds"] = time.monotonic() - t1
        result["exit_status"] = os.waitstatus_to_exitcode(v.status)
        # The load never ends by itself: SIGUSR1 ends it and brings its summary.
        sim.start_save()
        summary = sim.summary(0, 10)
        result["received"] = int(summary["bytes_received"])
        result["before_open"] = int(summary["bytes_before_open"])
        result["xoff"] = int(summary["xoff_count"])
        result["xon"] = int(summary["xon_count"])
    finally:
        end_run(v, sim.stop, work)
    result["maxrss_kb"] = v.peak_kb
    return result
