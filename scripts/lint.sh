#!/usr/bin/env bash
# Checks that every C++ file is formatted as .clang-format says, then runs the checks of
# .clang-tidy over every C++ source: src/, tools/ and tests/ with the compile commands of a
# configured build (BUILD_DIR, default build), fuzz/ with those of a clang configuration of its
# own in BUILD_DIR/lint-fuzz, configured only (the fuzz targets build with clang alone).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
cd "$here"

find src tests tools bench fuzz \( -name '*.h' -o -name '*.cpp' \) -print0 |
  xargs -0 clang-format --dry-run -Werror

# Runs clang-tidy over the files under `folders` (a regex alternative) that the compile
# commands in `commands` name; prints what it found and fails when it found anything.
tidy() {
  local commands=$1 folders=$2 log=$1/clang-tidy.log
  # The main build's compile commands are GCC's: its own warning options mean nothing to clang.
  if ! run-clang-tidy -p "$commands" -j "$(nproc)" -quiet \
    -extra-arg=-Wno-unknown-warning-option "^$here/($folders)/" >"$log" 2>&1; then
    sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E -A3 '(warning|error):' >&2 || tail -n 40 "$log" >&2
    echo "clang-tidy found the above (whole output in $log)" >&2
    return 1
  fi
}

fuzz="$build/lint-fuzz"
if ! cmake -S "$here" -B "$fuzz" -DCMAKE_CXX_COMPILER=clang++ -DVORLIX_FUZZ=ON \
  -DVORLIX_TESTS=OFF >"$build/lint-fuzz.log" 2>&1; then
  cat "$build/lint-fuzz.log" >&2
  exit 1
fi
status=0
tidy "$build" "src|tools|tests" || status=1
tidy "$fuzz" fuzz || status=1
exit $status
