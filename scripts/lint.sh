#!/usr/bin/env bash
# Checks that every C++ file is formatted as .clang-format says, then runs the checks of
# .clang-tidy over the program's sources (src/ and tools/; over the tests too it takes minutes
# rather than seconds). Uses the compile commands of a configured build: BUILD_DIR, default build.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
cd "$here"

find src tests tools bench fuzz \( -name '*.h' -o -name '*.cpp' \) -print0 |
  xargs -0 clang-format --dry-run -Werror

log="$build/clang-tidy.log"
# The compile commands are GCC's: its own warning options mean nothing to clang.
if ! run-clang-tidy -p "$build" -j "$(nproc)" -quiet -extra-arg=-Wno-unknown-warning-option \
  "^$here/(src|tools)/" >"$log" 2>&1; then
  sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E -A3 '(warning|error):' >&2 || tail -n 40 "$log" >&2
  echo "clang-tidy found the above (whole output in $log)" >&2
  exit 1
fi
