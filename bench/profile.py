#!/usr/bin/env python3
"""Where a receive spends vorlix's instructions: vorlix under callgrind during a short receive
from laptop-sim, the top functions by their own cost and by inclusive cost."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import runs  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--size", type=int, default=256 * 1024)
    options = parser.parse_args()
    print("== Where a receive's time goes (callgrind) ==")
    if not shutil.which("valgrind"):
        print("valgrind not available")
        return
    tools = runs.Tools(options.build)
    data = runs.every_byte_data(options.size, 3)
    with tempfile.TemporaryDirectory(prefix="vorlix-cg-") as work:
        # Under callgrind vorlix runs some 50 times slower: the laptop sends slowly enough
        # that nothing overflows, so the profile shows the same work per byte as a fast run.
        for rate in (40_000, 10_000, 2_500):
            out = os.path.join(work, f"callgrind.{rate}")
            wrapper = ["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}",
                       "--separate-threads=no"]
            result = runs.receive(tools, data, rate, wrapper=wrapper, timeout=300)
            if result.get("identical"):
                break
            print(f"at --rate {rate}: {result.get('error', 'file differs')}; slower")
        print(f"receive of {options.size} bytes at --rate {rate} under callgrind: "
              f"{'file identical' if result.get('identical') else 'FILE DIFFERS'}, "
              f"{result.get('updates')} counter updates")
        for inclusive in ("no", "yes"):
            text = subprocess.run(["callgrind_annotate", f"--inclusive={inclusive}",
                                   "--threshold=99", out], capture_output=True,
                                  text=True).stdout
            lines = text.splitlines()
            start = next((i for i, l in enumerate(lines) if "file:function" in l), None)
            total = next((l for l in lines if "PROGRAM TOTALS" in l), "")
            print(f"-- {'inclusive' if inclusive == 'yes' else 'self'} cost, top 18 "
                  f"({total.strip()})")
            if start is not None:
                for line in lines[start + 2: start + 20]:
                    print("  " + line.strip()[:150])


if __name__ == "__main__":
    main()
