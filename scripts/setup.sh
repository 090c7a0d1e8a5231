#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the companions need, only those that
# are missing, then configures and builds into build/ (or $VORLIX_BUILD_DIR). VORLIX_WERROR=1
# makes every compiler warning an error (CI sets it).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev
  libncurses-dev libvterm-dev tmux socat clang libclang-rt-14-dev clang-format clang-tidy dpkg-dev
  man-db groff-base stress python3 valgrind)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}" >&2
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  # A fresh system's unattended upgrades hold the package lock in its first minutes: wait for
  # it with apt's own time-out rather than fail at once.
  lock_wait=(-o DPkg::Lock::Timeout=300)
  echo "If another apt holds the package lock, waiting for it up to 5 minutes." >&2
  "${sudo_cmd[@]}" apt-get "${lock_wait[@]}" update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get "${lock_wait[@]}" install -y -qq \
    "${missing[@]}" >&2
fi

build_dir=${VORLIX_BUILD_DIR:-build}
werror=OFF
[ "${VORLIX_WERROR:-0}" = 1 ] && werror=ON
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE="${VORLIX_BUILD_TYPE:-RelWithDebInfo}" \
  -DVORLIX_WERROR="$werror" ${VORLIX_CMAKE_ARGS:-} >/dev/null
cmake --build "$build_dir" -j"$(nproc)" >&2
