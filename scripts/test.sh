#!/usr/bin/env bash
# Sets up what is missing, builds, and runs every test.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
cd "$here/${VORLIX_BUILD_DIR:-build}"
ctest --output-on-failure -j"$(nproc)" --timeout 300
