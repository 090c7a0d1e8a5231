#!/usr/bin/env python3
"""Runs every measurement against the release build and prints one table, then the Google
Benchmarks and, with --profile, where the time of a fast receive goes."""
import argparse
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import flow_rows  # noqa: E402
import runs  # noqa: E402
from cells import cpu_pct, f_rate  # noqa: E402
from runs import LINE_RATE, MIB  # noqa: E402

RATES = [50_000, 100_000, 200_000, 400_000, 800_000, 1_600_000, 3_200_000]


def attempt(function, *args, **kwargs):
    try:
        return function(*args, **kwargs)
    except Exception as error:  # a failed run becomes a cell, the table still prints
        traceback.print_exc(file=sys.stderr)
        return {"failed": f"{type(error).__name__}: {error}"}


def rate_search(tools, data, log):
    best, tried = None, []
    for rate in RATES:
        r = attempt(runs.receive, tools, data, rate)
        tried.append((rate, r))
        ok = r.get("identical") and "error" not in r
        log(f"  receive 1 MB at {rate} B/s: {'identical' if ok else 'FAILED'} "
            f"{r.get('bytes_per_s', 0):.0f} B/s {r.get('error', '') or r.get('failed', '')}")
        if not ok:
            break
        best = r
    return best, tried


def cell_fraction(r, base):
    bad = f_rate(r)
    if bad:
        return bad
    same = "file identical" if r.get("identical") else "FILE DIFFERS"
    return f"{r['sim_rate'] / base * 100:.1f}% lost {r['lost']} ({same})"


def cell_receive_line(r):
    bad = f_rate(r)
    if bad:
        return bad
    if "error" in r:
        return r["error"]
    return (f"{r['size'] / r['seconds'] / LINE_RATE * 100:.1f}% lost {r['lost']} "
            f"({'file identical' if r['identical'] else 'FILE DIFFERS'})")


def cpu_per_mib(r):
    bad = f_rate(r)
    return bad if bad else f"{r['cpu'] * MIB / r['size']:.3f} CPU s/MB"


def pct(r, key):
    bad = f_rate(r)
    return bad if bad else f"{r[key]:.3f}% of a core"


def per_update(r):
    bad = f_rate(r)
    if bad:
        return bad
    if not r["updates"]:
        return f"{r['term_bytes']} B, no updates"
    return f"{r['term_bytes'] / r['updates']:.2f} B/update ({r['updates']} updates)"


def print_table(rows):
    widths = [max(len(str(row[i])) for row in rows) for i in range(len(rows[0]))]
    rule = "+".join("-" * (w + 2) for w in widths)
    for n, row in enumerate(rows):
        print(" | ".join(str(c).ljust(w) for c, w in zip(row, widths)).rstrip())
        if n == 0:
            print(rule)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--profile", action="store_true")
    options = parser.parse_args()
    tools = runs.Tools(options.build)
    log = lambda text: print(text, file=sys.stderr, flush=True)  # noqa: E731

    send_size = 20 * 1024 if options.quick else 200 * 1024
    big_size = 10 * MIB
    one_mib = runs.every_byte_data(MIB)
    text = runs.text_data(send_size)
    have_ascii_xfr = shutil.which("ascii-xfr") is not None

    log("row 1: receive 1 MB from laptop-sim, searching the rate upward (runs alone)")
    best, tried = rate_search(tools, one_mib, log)

    log(f"rows 2-7: sends and receives of {send_size // 1024} KB at 19200 bit/s, baselines, "
        "idle CPU, 10 MB receive (in parallel)")
    jobs = {
        "send_a": (runs.send, tools, text, None, None),
        "send_b": (runs.send, tools, text, 1200, None),
        "recv_a": (runs.receive, tools, text, None, None),
        "pc_send_a": (runs.send, tools, text, None, "pc"),
        "pc_send_b": (runs.send, tools, text, 1200, "pc"),
        "pc_recv_a": (runs.receive, tools, text, None, "pc"),
        "cat_a": (runs.baseline, tools, text, "cat", None),
        "cat_b": (runs.baseline, tools, text, "cat", 1200),
        "idle": (runs.idle_menu_and_empty_receive, tools),
        "held": (runs.idle_send_held, tools),
        "big": (runs.receive, tools, runs.every_byte_data(big_size, 7), 200_000),
    }
    if have_ascii_xfr:
        jobs["xfr_a"] = (runs.baseline, tools, text, "ascii-xfr", None)
        jobs["xfr_b"] = (runs.baseline, tools, text, "ascii-xfr", 1200)
    with concurrent.futures.ThreadPoolExecutor(max_workers=len(jobs)) as pool:
        futures = {k: pool.submit(attempt, *v) for k, v in jobs.items()}
        r = {k: f.result() for k, f in futures.items()}
    # The idle figures of the emulated PC, after the others: its timer costs CPU of its own.
    log("row 5 with VORLIX_DRIVER=pc")
    with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
        pc_idle = pool.submit(attempt, runs.idle_menu_and_empty_receive, tools, "pc")
        pc_held = pool.submit(attempt, runs.idle_send_held, tools, "pc")
        r["pc_idle"], r["pc_held"] = pc_idle.result(), pc_held.result()

    log(f"rows 8-13: sends to a laptop with BASIC's and TEXT's drains behind an adapter's "
        "latency or latency timer, with holds, and with a COM: that opened late, beside "
        "baselines (16 at a time)")
    with concurrent.futures.ThreadPoolExecutor(max_workers=16) as pool:
        futures = {k: pool.submit(attempt, *v)
                   for k, v in flow_rows.jobs(tools, text, options.quick).items()}
        r.update({k: f.result() for k, f in futures.items()})

    kb = f"{send_size // 1024} KB"
    na = "n/a"
    rows = [["#", "measure", "vorlix, Linux tty driver", "vorlix, VORLIX_DRIVER=pc", "target / note"]]
    if best:
        rows.append(["1", "receive 1 MB, fastest lossless laptop-sim --rate",
                     f"{best['bytes_per_s']:.0f} B/s at --rate {best['rate_asked']}",
                     "line-timed UART: see row 3", "rates tried: " + ", ".join(
                         f"{rate // 1000}k {'ok' if x.get('identical') else 'FAIL'}"
                         for rate, x in tried)])
        rows.append(["1", "  CPU of that receive", cpu_per_mib(best), "", ""])
    else:
        rows.append(["1", "receive 1 MB", "failed at every rate: " + str(tried[0][1])[:60],
                     "", ""])
    rows.append(["2", f"send CPU at 19200 bit/s ({kb}, scaled)", cpu_per_mib(r["send_a"]),
                 cpu_per_mib(r["pc_send_a"]), "line-paced"])
    rows.append(["2", "  the same as a share of a core", cpu_pct(r["send_a"]),
                 cpu_pct(r["pc_send_a"]), "<= 2% of a core"])
    rows.append(["3a", f"send {kb}, laptop keeps up: % of 1920 B/s",
                 cell_fraction(r["send_a"], LINE_RATE), cell_fraction(r["pc_send_a"], LINE_RATE),
                 "lost must be 0"])
    rows.append(["3a", f"receive {kb} at the line rate: % of 1920 B/s",
                 cell_receive_line(r["recv_a"]), cell_receive_line(r["pc_recv_a"]),
                 "lost must be 0"])
    rows.append(["3b", f"send {kb}, laptop drains 1200 B/s: % of 1200",
                 cell_fraction(r["send_b"], 1200), cell_fraction(r["pc_send_b"], 1200),
                 "within 2% of drain, lost 0"])
    rows.append(["3b", "receive, laptop slower", na, na, "a save has no drain rate"])
    note = "no line pacing on a pseudo-terminal"
    rows.append(["4", f"cat FILE > PORT (raw ixon), {kb}, keeps up",
                 cell_fraction(r["cat_a"], LINE_RATE), "-", note])
    rows.append(["4", f"cat FILE > PORT (raw ixon), {kb}, drain 1200",
                 cell_fraction(r["cat_b"], 1200), "-", note])
    for key, title in (("xfr_a", "keeps up"), ("xfr_b", "drain 1200")):
        rows.append(["4", f"ascii-xfr -s -n -e -l 0 -c 0 FILE > PORT, {kb}, {title}",
                     cell_fraction(r[key], 1200 if key.endswith("b") else LINE_RATE)
                     if have_ascii_xfr else "not available", "-", note])
    rows.append(["5", "CPU waiting 10 s at the menu", pct(r["idle"], "menu_cpu_pct"),
                 pct(r["pc_idle"], "menu_cpu_pct"), "< 1% of a core"])
    rows.append(["5", "CPU waiting 10 s in a receive, no data", pct(r["idle"], "receive_cpu_pct"),
                 pct(r["pc_idle"], "receive_cpu_pct"), "< 1% of a core"])
    rows.append(["5", "CPU waiting 10 s in a send held by XOFF", pct(r["held"], "held_cpu_pct"),
                 pct(r["pc_held"], "held_cpu_pct"), "< 1% of a core"])
    rows.append(["6", "terminal bytes per counter update, send", per_update(r["send_a"]),
                 per_update(r["pc_send_a"]), "only the changed digits"])
    rows.append(["6", "terminal bytes per counter update, 1 MB receive",
                 per_update(best) if best else "-", "-", ""])
    rows.append(["6", "terminal bytes in all, 1 MB receive",
                 f"{best['term_bytes']} B" if best else "-", "-", ""])
    rows.append(["6", "terminal bytes in 10 s of an empty receive",
                 f"{r['idle'].get('receive_idle_term_bytes', '-')} B",
                 f"{r['pc_idle'].get('receive_idle_term_bytes', '-')} B", "counter unchanged"])
    vorlix_runs = [x for k, x in r.items() if "maxrss_kb" in x and not k.startswith("pc")]
    pc_runs = [x for k, x in r.items() if "maxrss_kb" in x and k.startswith("pc")]
    peak = lambda xs: f"{max(x['maxrss_kb'] for x in xs) / 1024:.1f} MB" if xs else "-"  # noqa
    rows.append(["7", "peak RSS over every run above", peak(vorlix_runs + ([best] if best else [])),
                 peak(pc_runs), "< 8 MB"])
    big = r["big"]
    rows.append(["7", "receive 10 MB at --rate 200000",
                 f_rate(big) or (f"{'file identical' if big['identical'] else 'FILE DIFFERS'}"
                                 f", {big['bytes_per_s']:.0f} B/s, peak RSS "
                                 + (f"{big['maxrss_kb'] / 1024:.1f} MB" if big['maxrss_kb']
                                    else "not read (it had stopped)")
                                 + (", " + big["error"] if "error" in big else "")),
                 "-", "identical, < 8 MB"])
    rows += flow_rows.rows(r, kb, options.quick)
    print()
    print_table(rows)
    print()
    print("Notes: % of the line rate from laptop-sim's own clock (bytes over first to last byte);"
          " 'lost' is laptop-sim's count of bytes that met its full 64-byte buffer (sends) or the"
          " bytes missing from the file (receives); for the baselines the % counts only the bytes"
          " that reached the loading program. The baselines write to laptop-sim's pty after"
          " 'stty -F PORT raw -echo ixon' (ixon after raw: raw clears it); the pty's slave stops on"
          " laptop-sim's XOFF, but the ~16 KB the kernel already holds keeps coming.")
    print("Rows 10-12: the baselines send at the line rate from a script of their own and mind"
          " XOFF before every 24-byte chunk or before every byte. Row 10: 'in all' is laptop-sim's"
          " time from the first byte to the last take, 'after the XON' its rate_after_hold (the"
          " bytes that arrived after the hold's end over the time from that end to the last"
          " one). Row 11: the bytes that arrived over laptop-sim's time less one second a hold."
          " Row 12: laptop-sim lets its XOFF and XON through only at whole ticks from the start"
          " of the load, as a USB adapter's latency timer does. Row 13: from the key that starts"
          " the send to the notice on the screen, then from Ctrl-\\ to vorlix's exit.")
    for key in ("cat_a", "cat_b", "xfr_a", "xfr_b"):
        if key in r and "writer_seconds" in r[key]:
            x = r[key]
            print(f"  {key}: writer finished in {x['writer_seconds']:.2f} s, delivered "
                  f"{x['delivered']} of {x['size']} bytes, {x['xoff']} XOFF, ixon set: {x['ixon']}")
    for key in ("send_a", "send_b", "pc_send_a", "pc_send_b"):
        x = r[key]
        if "xoff" in x:
            print(f"  {key}: {x['seconds']:.1f} s, {x['xoff']} XOFF from the laptop, "
                  f"vorlix CPU {x['cpu']:.3f} s")
    held = r["held"]
    if "held_bytes_meanwhile" in held:
        print(f"  held send: {held['held_bytes_meanwhile']} bytes sent while held (must be 0)")
    sys.stdout.flush()


if __name__ == "__main__":
    main()
