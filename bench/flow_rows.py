"""The rows of sends to a laptop that paces with XOFF: BASIC's and TEXT's drains behind an
adapter's fixed latency or its latency timer, the loading program's holds, and a COM: that
opened late; vorlix beside two senders at the line rate, one minding XOFF between chunks of 24
bytes, one before every byte."""
import runs
from cells import cpu_pct, f_rate

LATENCIES = [0, 2, 8, 17]
TIMERS = [1, 4, 16]
PC_TIMERS = [16]
HOLD_SPEEDS = [19200, 9600]
HOLD_SIZE = 5 * 1024
HOLD = (40, 2000)  # bytes, ms
HOLD_EVERY = (2048, 1000)
LATE_OPEN_SIZE = 2048
OPENS_AFTER = 58
BASELINES = (("part", "XOFF between chunks"), ("per-byte", "XOFF before every byte"))
BASELINE_NOTES = {"part": "stops at the next 24-byte chunk", "per-byte": "stops within a byte"}
DRAINS = {"basic": "BASIC", "text": "TEXT"}
COMMAND_LATENCIES = [0, 17]


def hold_every_size(quick):
    return (20 if quick else 50) * 1024


def jobs(tools, text, quick):
    """Every flow run, the longest first so that the pool ends soon after the last starts."""
    out = {}
    for latency in LATENCIES:
        sim_args = ("--drain-profile", "basic", "--latency", str(latency))
        out[f"basic_{latency}"] = (runs.send, tools, text, None, None, sim_args)
        out[f"pc_basic_{latency}"] = (runs.send, tools, text, None, "pc", sim_args)
        out[f"cat_basic_{latency}"] = (runs.baseline, tools, text, "cat", None, sim_args)
        for command, _ in BASELINES:
            out[f"{command}_basic_{latency}"] = (runs.baseline, tools, text, command, None,
                                                sim_args)
    text_args = ("--drain-profile", "text")
    out["text"] = (runs.send, tools, text, None, None, text_args)
    out["pc_text"] = (runs.send, tools, text, None, "pc", text_args)
    for command, _ in BASELINES:
        out[f"{command}_text"] = (runs.baseline, tools, text, command, None, text_args)
    for drain in DRAINS:
        for tick in TIMERS:
            sim_args = ("--drain-profile", drain, "--latency-timer", str(tick))
            out[f"timer_{drain}_{tick}"] = (runs.send, tools, text, None, None, sim_args)
            if tick in PC_TIMERS:
                out[f"pc_timer_{drain}_{tick}"] = (runs.send, tools, text, None, "pc", sim_args)
            for command, _ in BASELINES:
                out[f"{command}_timer_{drain}_{tick}"] = (runs.baseline, tools, text, command,
                                                         None, sim_args)
    every = runs.text_data(hold_every_size(quick))
    held = len(every) // HOLD_EVERY[0] * HOLD_EVERY[1] / 1000
    sim_args = ("--drain-profile", "basic", "--hold-every", "%d:%d" % HOLD_EVERY)
    out["every"] = (runs.send, tools, every, None, None, sim_args, 19200, held)
    out["pc_every"] = (runs.send, tools, every, None, "pc", sim_args, 19200, held)
    for command, _ in BASELINES:
        out[f"{command}_every"] = (runs.baseline, tools, every, command, None, sim_args, 19200,
                                   held)
    small = runs.text_data(HOLD_SIZE)
    sim_args = ("--hold", "%d:%d" % HOLD)
    for speed in HOLD_SPEEDS:
        out[f"hold_{speed}"] = (runs.send, tools, small, None, None, sim_args, speed, 2.0)
        out[f"pc_hold_{speed}"] = (runs.send, tools, small, None, "pc", sim_args, speed, 2.0)
        for command, _ in BASELINES:
            out[f"{command}_hold_{speed}"] = (runs.baseline, tools, small, command, None,
                                              sim_args, speed, 2.0)
    for latency in COMMAND_LATENCIES:
        sim_args = ("--drain-profile", "basic", "--latency", str(latency))
        out[f"command_basic_{latency}"] = (runs.command_send, tools, text, sim_args)
    late = runs.text_data(LATE_OPEN_SIZE)
    out["late"] = (runs.late_open_send, tools, late, OPENS_AFTER)
    out["pc_late"] = (runs.late_open_send, tools, late, OPENS_AFTER, "pc")
    return out


def differs(r):
    return "" if r.get("identical") else ", FILE DIFFERS"


def cell_flow(r):
    """What a send lost and how fast against the laptop's own drain, how often it paused, and
    the most bytes that still came after one XOFF."""
    bad = f_rate(r)
    if bad:
        return bad
    return (f"lost {r['lost']}, {r['sim_rate'] / r['drain_rate'] * 100:.1f}% of "
            f"{r['drain_rate']:.0f} B/s, {r['xoff'] / (r['size'] / 1024):.2f} pauses/KB, "
            f"most {r['most_after_xoff']} after an XOFF{differs(r)}")


def cell_timer(r, baselines):
    """cell_flow's figures and the rate against the better of the baselines that ran."""
    bad = f_rate(r)
    if bad:
        return bad
    rates = [b["sim_rate"] for b in baselines if not f_rate(b)]
    versus = (f", {r['sim_rate'] / max(rates) * 100:.1f}% of the better baseline"
              if rates else ", no baseline")
    return (f"lost {r['lost']}, {r['sim_rate'] / r['drain_rate'] * 100:.1f}% of "
            f"{r['drain_rate']:.0f} B/s, {r['xoff'] / (r['size'] / 1024):.2f} pauses/KB"
            f"{versus}{differs(r)}")


def cell_hold(r):
    """The whole time of a send with one hold, and its rate after the hold's end against what
    the laptop takes."""
    bad = f_rate(r)
    if bad:
        return bad
    after = r["rate_after_hold"]
    return (f"{r['elapsed']:.2f} s in all, {after:.0f} B/s after the XON = "
            f"{after / r['drain_rate'] * 100:.1f}% of {r['drain_rate']:.0f}, lost {r['lost']}, "
            f"most {r['most_after_xoff']} after the XOFF{differs(r)}")


def cell_hold_every(r):
    """A send's rate leaving out the holds' time, against the laptop's drain."""
    bad = f_rate(r)
    if bad:
        return bad
    busy = r["elapsed"] - r["holds"] * HOLD_EVERY[1] / 1000
    rate = r["received"] / busy if busy > 0 else 0.0
    return (f"lost {r['lost']}, {rate:.0f} B/s without the holds = "
            f"{rate / r['drain_rate'] * 100:.1f}% of {r['drain_rate']:.0f} B/s, "
            f"{r['xoff']} pauses ({r['holds']} holds){differs(r)}")


def cell_late(r):
    bad = f_rate(r)
    if bad:
        return bad
    status = r["exit_status"]
    exit_text = f"exit status {status}" if status >= 0 else f"killed by signal {-status}"
    row = r["late_open_row"]
    hint = "MISSING" if row is None else f"on row {row}" if row else "shown"
    if r.get("hint_seconds") is not None:
        hint += f" after {r['hint_seconds']:.2f} s"
    return (f"notice after {r['notice_seconds']:.2f} s, late-open hint {hint}; "
            f"Ctrl-\\: {exit_text} after "
            f"{r['exit_seconds'] * 1000:.0f} ms; {r['received']} bytes sent, {r['xon']} XON")


def baseline_rows(number, r, suffix, cell, detail=""):
    return [[number, f"  baseline: {title}, line rate{detail}", cell(r[f"{command}_{suffix}"]),
             "-", BASELINE_NOTES[command]] for command, title in BASELINES]


def rows(r, kb, quick):
    out = []
    for latency in LATENCIES:
        out.append(["8", f"send {kb}, BASIC drain, XOFF {latency} ms late",
                    cell_flow(r[f"basic_{latency}"]), cell_flow(r[f"pc_basic_{latency}"]),
                    "lost 0, >= 97% of the drain"])
    for latency in LATENCIES:
        out += baseline_rows("8", r, f"basic_{latency}", cell_flow, f", {latency} ms")
    for latency in LATENCIES:
        out.append(["8", f"  baseline: cat with the tty's IXON, {latency} ms",
                    cell_flow(r[f"cat_basic_{latency}"]), "-", "kernel flow control"])
    out.append(["8", "send CPU, BASIC drain, 8 ms", cpu_pct(r["basic_8"]),
                cpu_pct(r["pc_basic_8"]), "<= 2% of a core"])
    out.append(["9", f"send {kb}, TEXT drain (1400 B/s)", cell_flow(r["text"]),
                cell_flow(r["pc_text"]), "intact, no slower than the baseline"])
    out += baseline_rows("9", r, "text", cell_flow)

    at, ms = HOLD
    for speed in HOLD_SPEEDS:
        out.append(["10", f"send {HOLD_SIZE // 1024} KB at {speed}, one {ms / 1000:g} s hold "
                    f"after {at} bytes", cell_hold(r[f"hold_{speed}"]),
                    cell_hold(r[f"pc_hold_{speed}"]), ">= 95% of the line rate after the XON"])
        out += baseline_rows("10", r, f"hold_{speed}", cell_hold)

    every, ms = HOLD_EVERY
    out.append(["11", f"send {hold_every_size(quick) // 1024} KB, BASIC drain, a "
                f"{ms / 1000:g} s hold every {every // 1024} KB", cell_hold_every(r["every"]),
                cell_hold_every(r["pc_every"]), "lost 0, >= 97% of the drain"])
    out += baseline_rows("11", r, "every", cell_hold_every)

    for drain, name in DRAINS.items():
        for tick in TIMERS:
            key = f"timer_{drain}_{tick}"
            bases = [r[f"{command}_{key}"] for command, _ in BASELINES]
            out.append(["12", f"send {kb}, {name} drain, XOFF at the next {tick} ms tick",
                        cell_timer(r[key], bases),
                        cell_timer(r[f"pc_{key}"], bases) if tick in PC_TIMERS else "-",
                        "lost 0, >= 97% of the drain, >= 98% of the better baseline"])
            out += baseline_rows("12", r, key, cell_flow, f", {tick} ms tick")

    out.append(["13", f"send {LATE_OPEN_SIZE // 1024} KB, COM: opens at byte {OPENS_AFTER}: "
                "hold notice, then Ctrl-\\", cell_late(r["late"]), cell_late(r["pc_late"]),
                "notice after about 2 s, exit status 0"])
    for latency in COMMAND_LATENCIES:
        command = r[f"command_basic_{latency}"]
        status = "" if f_rate(command) or command["exit_status"] == 0 else (
            f", exit status {command['exit_status']}: {command['stderr'][:60]}")
        out.append(["14", f"vorlix send {kb}, BASIC drain, XOFF {latency} ms late",
                    cell_flow(command) + (status or "") + (
                        "" if f_rate(command) else
                        f", {command['cpu'] / command['seconds'] * 100:.2f}% of a core"),
                    "-", "as the full screen's send, lost 0"])
        out.append(["14", f"  the full screen's send, {latency} ms",
                    cell_flow(r[f"basic_{latency}"]) + (
                        "" if f_rate(r[f"basic_{latency}"]) else
                        f", {cpu_pct(r[f'basic_{latency}'])}"), "-", ""])
        out.append(["14", f"  cat with the tty's IXON, {latency} ms",
                    cell_flow(r[f"cat_basic_{latency}"]), "-", "kernel flow control"])

    return out
