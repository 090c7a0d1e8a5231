#!/usr/bin/env bash
# Sets up what is missing, builds, and starts vorlix with the arguments given.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
exec "$here/${VORLIX_BUILD_DIR:-build}/vorlix" "$@"
