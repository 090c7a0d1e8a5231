#!/usr/bin/env bash
# Sets up what is missing, builds, and runs every test: the normal build, the formatting and
# clang-tidy check, the install and package check, then the whole suite under AddressSanitizer
# and UndefinedBehaviorSanitizer, the threaded tests under ThreadSanitizer, and a short run of
# the fuzz targets.
# VORLIX_QUICK=1 skips the sanitizer and fuzz runs.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
jobs=$(nproc)

"$here/scripts/setup.sh"
(cd "$here/build" && ctest --output-on-failure -j"$jobs" --timeout 300)

echo "== formatting (clang-format) and clang-tidy" >&2
"$here/scripts/lint.sh" "$here/build"

echo "== install, manual pages and Debian package" >&2
"$here/scripts/package-check.sh" "$here/build"

if [ "${VORLIX_QUICK:-0}" != 1 ]; then
  echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer" >&2
  VORLIX_BUILD_DIR=build-asan VORLIX_BUILD_TYPE=Debug \
    VORLIX_CMAKE_ARGS="-DVORLIX_SANITIZE=address,undefined" "$here/scripts/setup.sh"
  (cd "$here/build-asan" &&
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
      ctest --output-on-failure -j"$jobs" --timeout 300)

  echo "== threaded tests (ctest label \"threaded\") under ThreadSanitizer" >&2
  VORLIX_BUILD_DIR=build-tsan VORLIX_BUILD_TYPE=Debug \
    VORLIX_CMAKE_ARGS="-DVORLIX_SANITIZE=thread" "$here/scripts/setup.sh"
  (cd "$here/build-tsan" &&
    TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j"$jobs" --timeout 300 -L threaded)

  echo "== fuzz targets: the kept inputs, then a few seconds of fuzzing each" >&2
  "$here/fuzz/run" "${VORLIX_FUZZ_SECONDS:-5}"
fi
