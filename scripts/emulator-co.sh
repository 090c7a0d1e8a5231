#!/usr/bin/env bash
# Sends a small .CO through `vorlix send --co` into each laptop model in VirtualT, which runs
# the laptops' own ROMs, then takes it back with `vorlix receive --co` and compares the bytes.
# Runs only when VIRTUALT names the folder of a VirtualT build (its VirtualT binary and ROMs/)
# and VT_HARNESS names the folder of a Python module vt.py with a Laptop class that starts one
# emulated laptop on a socat pty pair (kept outside this repository); skips cleanly otherwise.
# Usage: scripts/emulator-co.sh [build-dir] [models...]  (models: 0 M100, 1 M102, 2 T200, 5 KC-85)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
models=("${@:-0 1 2 5}")
if [ -z "${VIRTUALT:-}" ] || [ ! -x "${VIRTUALT}/VirtualT" ] || [ ! -d "${VIRTUALT}/ROMs" ]; then
  echo "emulator-co: VIRTUALT does not name a VirtualT build: skipped" >&2
  exit 0
fi
if [ -z "${VT_HARNESS:-}" ] || [ ! -f "${VT_HARNESS}/vt.py" ]; then
  echo "emulator-co: VT_HARNESS does not name the folder of vt.py: skipped" >&2
  exit 0
fi
vorlix=$(realpath "$build/vorlix")
# shellcheck disable=SC2068
exec python3 - "$vorlix" ${models[@]} <<'PY'
import os, re, socket, struct, subprocess, sys, tempfile, time
sys.path.insert(0, os.environ['VT_HARNESS'])
from vt import Laptop

vorlix, models = sys.argv[1], [int(m) for m in sys.argv[2:]]
NAMES = {0: 'm100', 1: 'm102', 2: 't200', 5: 'kc85'}

def command(lp, text):
    # One command on the emulator's socket; the reply ends in Ok and then a quiet moment.
    lp.sock.sendall(text.encode())
    got = b''
    lp.sock.settimeout(0.4)
    while True:
        try:
            chunk = lp.sock.recv(65536)
        except socket.timeout:
            if got.rstrip().endswith(b'Ok'):
                break
            continue
        if not chunk:
            break
        got += chunk
    return got.decode(errors='replace')

def screen(lp):
    return command(lp, 'sd').rstrip()[:-2]

def wait_screen(lp, text, timeout):
    end = time.time() + timeout
    while time.time() < end:
        if text in screen(lp):
            return
        time.sleep(0.5)
    raise TimeoutError(f'{text!r} not on the screen:\n{screen(lp)}')

def to_basic(lp):
    wait_screen(lp, 'Bytes free', 40)
    time.sleep(2)
    for _ in range(5):
        lp.key('enter', 3)
        if 'Ok' in screen(lp):
            return
    raise TimeoutError('BASIC did not start')

def load_from_com(lp, param, model):
    # LOAD from COM:, typed once, and again only when the screen has not shown it after a long
    # wait: the emulator drops keys typed while it is busy (just after SAVEM, for
    # one), but a LOAD typed twice stays in the keyboard's queue and takes the line after the
    # first has ended, where the RUN should be.
    typed = f'LOAD "{param}"'
    for _ in range(3):
        lp.type_line(typed, 2)
        end = time.time() + 15
        while time.time() < end:
            last = [row.strip() for row in screen(lp).splitlines() if row.strip()][-2:]
            if any(row.endswith(typed) for row in last):
                lp.wait_com_open(timeout=10 if model != 2 else 20)
                return
            time.sleep(1)
    raise TimeoutError(f'the laptop never took {typed}:\n{screen(lp)}')

def run_after_load(lp, proc, marker):
    # RUN once vorlix says the program has gone.
    line = b''
    while marker not in line:
        byte = proc.stderr.read(1)
        if not byte:
            raise RuntimeError('vorlix ended early')
        line = line + byte if byte != b'\n' else b''
        sys.stderr.buffer.write(byte)
    # The emulator drops keys typed while it is busy: RUN again, but only once neither the RUN
    # nor the program's first line has shown for long, since a RUN typed twice would start the
    # program again once it ends.
    for _ in range(3):
        lp.console('key "RUN"', 1.5)
        lp.console('key enter', 0.5)
        end = time.time() + 30
        while time.time() < end:
            shown = screen(lp)
            last = [row.strip() for row in shown.splitlines() if row.strip()][-2:]
            if ('Loading' in shown or 'Sending' in shown or 'Error' in shown
                    or any(row.endswith('RUN') for row in last)):
                return
            time.sleep(0.5)
    proc.kill()
    raise TimeoutError(f'the laptop never took RUN:\n{screen(lp)}')

failed = 0
with tempfile.TemporaryDirectory() as folder:
    program = bytes((i * 29 + 7) & 0xFF for i in range(64))
    for model in models:
        name = NAMES[model]
        top = 61104 if model == 2 else 62960
        start = top - len(program)
        co = os.path.join(folder, 'VTEST.CO')
        with open(co, 'wb') as f:
            f.write(struct.pack('<HHH', start, len(program), start) + program)
        back = os.path.join(folder, f'back-{name}.co')
        param = 'COM:98N1ENN' if model == 2 else 'COM:98N1E'
        began = time.time()
        with Laptop(model=model) as lp:
            to_basic(lp)
            load_from_com(lp, param, model)
            send = subprocess.Popen([vorlix, 'send', '--co', '--model', name, '-s', '19200',
                                     '-p', lp.pc_tty, co], stderr=subprocess.PIPE)
            run_after_load(lp, send, b'On the laptop now: RUN')
            sys.stderr.buffer.write(send.stderr.read())
            sent = send.wait()
            took = time.time() - began
            if sent != 0:
                print(f'{name}: the laptop after the send:\n{screen(lp)}')
            wait_screen(lp, "Ok", 30)
            load_from_com(lp, param, model)
            receive = subprocess.Popen([vorlix, 'receive', '--co', 'VTEST', '--model', name,
                                        '-s', '19200', '-p', lp.pc_tty, back],
                                       stderr=subprocess.PIPE)
            run_after_load(lp, receive, b'On the laptop now: RUN')
            sys.stderr.buffer.write(receive.stderr.read())
            received = receive.wait()
            # A name the laptop lacks: its own ?FF Error, and error 53 here.
            wait_screen(lp, 'Ok', 30)
            load_from_com(lp, param, model)
            missing = subprocess.Popen([vorlix, 'receive', '--co', 'NOSUCH', '--model', name,
                                        '-s', '19200', '-p', lp.pc_tty,
                                        os.path.join(folder, f'none-{name}.co')],
                                       stderr=subprocess.PIPE)
            run_after_load(lp, missing, b'On the laptop now: RUN')
            told = missing.stderr.read()
            sys.stderr.buffer.write(told)
            lacking = missing.wait() == 1 and b'error 53' in told
            time.sleep(2)
            lacking = lacking and '?FF' in screen(lp)
        same = received == 0 and open(back, 'rb').read() == open(co, 'rb').read()
        print(f'{name}: send status {sent} ({took:.0f} s), receive status {received}, '
              f'{"same bytes" if same else "DIFFERENT"}, '
              f'missing name {"?FF and error 53" if lacking else "NOT TOLD"}')
        failed += sent != 0 or not same or not lacking
sys.exit(1 if failed else 0)
PY
