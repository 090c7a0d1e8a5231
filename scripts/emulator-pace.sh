#!/usr/bin/env bash
# Measures vorlix send's pace against the laptop's own firmware, run in the VirtualT emulator
# (Model 100, 19200 bit/s): a BASIC LOAD "COM:98N1E" of a program with lines of 40 to 44 bytes,
# one with lines of 22 to 75 bytes, and TEXT's F2 load of a document with lines of 55 to 59
# bytes. Each load goes through vorlix send and through plain senders that stop before every
# byte on XOFF (one at the line rate, others at fixed paces), is saved back into
# vorlix receive (BASIC SAVE, TEXT F3) and compared with what was sent. Prints every run, then
# per program the best fixed pace that loaded intact and vorlix's share of it.
#
# The emulator, its ROMs and the harness that drives it stay outside this repository:
#   VIRTUALT    folder with the built VirtualT and its ROMs/ folder
#   VT_HARNESS  folder with the harness (pace.py, vt.py)
# Without both the script says so and exits 0. It runs in real time (several minutes) and is
# not part of the test suite or CI.
#
# usage: scripts/emulator-pace.sh [VORLIX]   (default: build/vorlix)
#   PACE_RUNS      runs per sender and program (default 3)
#   PACE_JOBS      emulators at once (default 2; the emulator runs in real time, so a loaded
#                  machine shifts the figures: the load average is printed with them)
#   PACE_PROGRAMS  any of basic-short basic-varied text (default all three)
#   PACE_FIXED_BASIC, PACE_FIXED_TEXT  fixed paces to try, in bytes/s
#   PACE_SENDERS   extra senders, e.g. "vorlix=/path/to/another/vorlix"
# Exit status: 0 all loads came back intact (or skipped), 1 one differed or failed, 2 usage.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

skip() {
  echo "emulator-pace: skipped: $*"
  exit 0
}
[ -n "${VIRTUALT:-}" ] || skip "VIRTUALT does not name the VirtualT folder"
[ -n "${VT_HARNESS:-}" ] || skip "VT_HARNESS does not name the harness folder (pace.py, vt.py)"
if [ ! -x "$VIRTUALT/VirtualT" ] || [ ! -d "$VIRTUALT/ROMs" ]; then
  skip "no VirtualT with ROMs/ in $VIRTUALT"
fi
if [ ! -f "$VT_HARNESS/pace.py" ] || [ ! -f "$VT_HARNESS/vt.py" ]; then
  skip "no pace.py and vt.py in $VT_HARNESS"
fi
command -v socat >/dev/null || skip "socat is not installed"
command -v python3 >/dev/null || skip "python3 is not installed"

vorlix="$(realpath "${1:-$here/build/vorlix}")"
[ -x "$vorlix" ] || {
  echo "emulator-pace: no vorlix at $vorlix (build it first)" >&2
  exit 2
}
export VIRTUALT
runs=${PACE_RUNS:-3}
jobs=${PACE_JOBS:-2}
programs=${PACE_PROGRAMS:-basic-short basic-varied text}
fixed_basic=${PACE_FIXED_BASIC:-950 1000 1050 1070 1100 1150}
fixed_text=${PACE_FIXED_TEXT:-1000 1070 1150 1250 1400 1500}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# One line per load: harness arguments, then the sender. Runs go round the senders, so that a
# change of the machine's load falls on all of them alike.
for ((run = 0; run < runs; run++)); do
  for program in $programs; do
    case $program in
      basic-short) args="--kind basic --lines short --bytes 10000" fixed=$fixed_basic ;;
      basic-varied) args="--kind basic --lines varied --bytes 10000" fixed=$fixed_basic ;;
      text) args="--kind text --bytes 7000" fixed=$fixed_text ;;
      *)
        echo "emulator-pace: unknown program $program" >&2
        exit 2
        ;;
    esac
    read -ra paces <<<"$fixed"
    read -ra extra <<<"${PACE_SENDERS:-}"
    for sender in vorlix "${extra[@]}" line "${paces[@]/#/fixed:}"; do
      echo "$args $sender"
    done
  done
done >"$work/loads"

echo "emulator-pace: $(wc -l <"$work/loads") loads, $jobs at once; load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf 'program\tsender\tbytes\tseconds\tB/s\tpauses\tsaved back\tsender summary\n'
status=0
export VORLIX_UNDER_TEST="$vorlix" RESULTS="$work/results"
# shellcheck disable=SC2016 # $0 and $@ belong to the inner shell
xargs -P "$jobs" -L 1 sh -c 'exec timeout 600 python3 "$VT_HARNESS/pace.py" "$VORLIX_UNDER_TEST" \
  --csv "$RESULTS" "$0" "$@" >/dev/null' <"$work/loads" || status=1
[ -f "$work/results" ] || {
  echo "emulator-pace: no load finished" >&2
  exit 1
}
sort -s -k1,1 "$work/results"
echo "emulator-pace: load average after the runs $(cut -d' ' -f1-3 /proc/loadavg)"

# Per program: each sender's mean rate over its intact loads, the best fixed pace, and vorlix
# against it and against the line rate.
awk -F'\t' '
  $7 != "identical" { bad[$1 "\t" $2]++; differs++ }
  $7 == "identical" { key = $1 "\t" $2; sum[key] += $5; n[key]++; progs[$1] = 1
    if (!(key in lo) || $5 < lo[key]) lo[key] = $5
    if (!(key in hi) || $5 > hi[key]) hi[key] = $5 }
  END {
    for (p in progs) {
      best = 0; bestname = ""
      for (key in n) {
        split(key, part, "\t"); if (part[1] != p) continue
        if (part[2] ~ /^fixed:/ && !(key in bad) && sum[key] / n[key] > best) {
          best = sum[key] / n[key]; bestname = part[2] }
      }
      line = (p "\tline" in n) ? sum[p "\tline"] / n[p "\tline"] : 0
      printf "%s: best fixed pace %s (%.0f B/s); line rate %.0f B/s\n", p, bestname, best, line
      for (key in n) {
        split(key, part, "\t"); if (part[1] != p || part[2] !~ /^vorlix/) continue
        m = sum[key] / n[key]
        printf "  %s: %.0f B/s (%d to %d over %d)", part[2], m, lo[key], hi[key], n[key]
        if (best > 0) printf ", %.0f%% of the best fixed pace", 100 * m / best
        if (line > 0) printf ", %.0f%% of the line rate", 100 * m / line
        printf "\n"
      }
    }
    if (differs) printf "emulator-pace: %d loads came back different (or failed)\n", differs
    exit differs ? 1 : 0
  }' "$work/results" || status=1
exit "$status"
