#!/usr/bin/env bash
# Checks the installation and the Debian package of vorlix:
#   scripts/package-check.sh [BUILD_DIR]     (default: $VORLIX_BUILD_DIR, else build)
# Configures and builds the programs and manual pages in BUILD_DIR (reusing what is there),
# checks that man/ holds page templates only and that the build wrote the pages, installs into
# a temporary prefix and runs what was installed, checks that both manual pages are there and
# render without a warning, builds the package with cpack into a temporary
# folder and checks its contents and control fields. As root with apt-get at hand it also
# installs the package, runs it from /usr/bin, finds its manual pages, and removes it again.
# It checks its own prefix and its own package, whatever else is installed (a
# `cmake --install` into /usr/local, say), and leaves BUILD_DIR/install_manifest.txt, the list
# of the user's own last install, as it found it (its install and cpack write that file too).
# Needs no terminal; ends with a summary, and a non-zero status on the first failed check.
set -euo pipefail
exec </dev/null
here="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${1:-${VORLIX_BUILD_DIR:-build}}"
case "$build_dir" in /*) ;; *) build_dir="$here/$build_dir" ;; esac

summary=()
pass() {
  summary+=("ok    $1")
  echo "ok: $1"
}
skip() {
  summary+=("skip  $1")
  echo "skip: $1"
}
fail() {
  echo "FAILED: $1" >&2
  print_summary >&2
  exit 1
}
print_summary() {
  echo "== package check summary"
  printf '  %s\n' "${summary[@]}"
}

work="$(mktemp -d)"
installed_by_us=0
manifest="$build_dir/install_manifest.txt"
manifest_found=0
if [ -f "$manifest" ]; then
  cp -p "$manifest" "$work/install_manifest.txt"
  manifest_found=1
fi
cleanup() {
  if [ "$installed_by_us" = 1 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 remove -y -qq vorlix >/dev/null 2>&1 || true
  fi
  if [ "$manifest_found" = 1 ]; then
    cp -p "$work/install_manifest.txt" "$manifest"
  else
    rm -f "$manifest"
  fi
  rm -rf "$work"
}
trap cleanup EXIT
# apt reads a local package as the user _apt: let it into the folder.
chmod 755 "$work"

echo "== configure and build in $build_dir"
cmake -S "$here" -B "$build_dir" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log" >&2; fail "configure"; }
cmake --build "$build_dir" -j"$(nproc)" --target vorlix laptop-sim vorlix_man_pages \
  >"$work/build.log" 2>&1 || { tail -40 "$work/build.log" >&2; fail "build"; }
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")"
[ -n "$version" ] || fail "project version in $build_dir/CMakeCache.txt"
pass "configured and built vorlix $version"

# The sources hold templates only (man/NAME.1.in), which nobody can take for a page; the build
# writes the pages, the version filled in, to BUILD_DIR/man/NAME.1.
for template in "$here"/man/*; do
  case "$template" in
    *.1.in) ;;
    *) fail "$template in man/ is not named like a template (NAME.1.in)" ;;
  esac
  name="$(basename "$template" .in)"
  built="$build_dir/man/$name"
  [ -f "$built" ] || fail "the build wrote no $built"
  ! grep -q '@[A-Z_]*@' "$built" || fail "$built still holds a template placeholder"
  grep -q "^\.TH .*\"vorlix $version\"" "$built" || fail "$built is not marked vorlix $version"
done
pass "man/*.1.in templates; pages written to $build_dir/man with version $version"

# A manual page renders when groff, with every warning on, says nothing about it, and when
# man (if installed) formats it without a complaint.
render_check() {
  local page="$1" text="$work/render.txt" errors="$work/render.err"
  if command -v groff >/dev/null; then
    zcat -f "$page" | groff -man -ww -z 2>"$errors" || return 1
    [ ! -s "$errors" ] || { cat "$errors" >&2; return 1; }
  fi
  if command -v man >/dev/null; then
    MANWIDTH=80 man -l "$page" >"$text" 2>"$errors" || return 1
    [ ! -s "$errors" ] || { cat "$errors" >&2; return 1; }
    grep -q '^NAME' "$text" || return 1
  fi
}
renderer_present() {
  command -v groff >/dev/null || command -v man >/dev/null
}

echo "== install into a temporary prefix"
prefix="$work/prefix"
cmake --install "$build_dir" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "cmake --install"; }
pass "cmake --install --prefix (temporary)"

got="$("$prefix/bin/vorlix" --version)" || fail "installed vorlix --version exits with $?"
[ "$got" = "vorlix $version" ] || fail "installed vorlix --version says '$got', not 'vorlix $version'"
pass "installed vorlix --version: $got"

"$prefix/bin/vorlix" -h >"$work/help.txt" || fail "installed vorlix -h exits with $?"
head -1 "$work/help.txt" | grep -q '^Usage: vorlix ' || fail "installed vorlix -h prints no usage"
status=0
"$prefix/bin/vorlix" --bogus >"$work/refused.out" 2>"$work/refused.err" || status=$?
[ "$status" = 2 ] || fail "installed vorlix --bogus exits with $status, not 2"
[ ! -s "$work/refused.out" ] || fail "installed vorlix --bogus wrote to standard output"
[ "$(head -1 "$work/refused.err")" = "vorlix: unknown option '--bogus'" ] ||
  fail "installed vorlix --bogus says '$(head -1 "$work/refused.err")'"
pass "installed vorlix -h prints the usage; vorlix --bogus is refused with status 2"

"$prefix/bin/laptop-sim" --help >"$work/sim-help.txt" || fail "installed laptop-sim --help"
grep -q '^Usage: laptop-sim' "$work/sim-help.txt" || fail "laptop-sim --help prints no usage"
pass "installed laptop-sim --help"

for name in vorlix laptop-sim; do
  pages=("$prefix/share/man/man1/$name".1*)
  page="${pages[0]}"
  [ -f "$page" ] || fail "manual page $name.1 not installed"
  case "$page" in
    *.gz) gzip -t "$page" || fail "$page is no valid gzip file" ;;
  esac
  # The page's footer names the version the program reports.
  zcat -f "$page" | grep -q "^\.TH .*\"vorlix $version\"" ||
    fail "$name.1 is not marked vorlix $version"
  if renderer_present; then
    render_check "$page" || fail "manual page $name.1 does not render cleanly"
    pass "manual page $(basename "$page") installed and renders without warnings"
  else
    skip "rendering of $name.1: neither groff nor man is installed"
  fi
done
if command -v man >/dev/null; then
  pages=("$prefix"/share/man/man1/vorlix.1*)
  found="$(MANPATH="$prefix/share/man" man -w vorlix)" || fail "man -w vorlix in the prefix"
  [ "$found" = "${pages[0]}" ] || fail "man -w vorlix found $found, not ${pages[0]}"
  pass "man -w finds vorlix(1) under the prefix"
fi

echo "== Debian package"
command -v dpkg-deb >/dev/null || fail "dpkg-deb is missing"
command -v dpkg-shlibdeps >/dev/null || fail "dpkg-shlibdeps is missing (package dpkg-dev)"
(cd "$build_dir" && cpack -G DEB -B "$work/package") >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack -G DEB"; }
debs=("$work"/package/vorlix_*.deb)
if [ ${#debs[@]} != 1 ] || [ ! -f "${debs[0]}" ]; then
  fail "cpack made no single vorlix_*.deb"
fi
deb="${debs[0]}"
chmod 644 "$deb"
pass "cpack -G DEB: $(basename "$deb")"

echo "-- dpkg-deb -I $(basename "$deb")"
dpkg-deb -I "$deb" | tee "$work/info.txt"
echo "-- dpkg-deb -c $(basename "$deb")"
dpkg-deb -c "$deb" | tee "$work/contents.txt"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vorlix ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Section)" = utils ] || fail "Section is '$(field Section)'"
[ "$(field Maintainer)" = "vorlix developers" ] || fail "Maintainer is '$(field Maintainer)'"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] ||
  fail "Architecture is '$(field Architecture)'"
field Description | head -1 | grep -q . || fail "no Description"
depends="$(field Depends)"
for library in libc6 libstdc++6 libtinfo6; do
  case ", $depends" in
    *", $library "* | *", $library,"* | *", $library") ;;
    *) fail "Depends lacks $library: '$depends'" ;;
  esac
done
pass "control fields: Package, Version $version, Section utils, Maintainer, Depends: $depends"

for path in ./usr/bin/vorlix ./usr/bin/laptop-sim ./usr/share/man/man1/vorlix.1.gz \
  ./usr/share/man/man1/laptop-sim.1.gz; do
  grep -q " $path\$" "$work/contents.txt" || fail "the package lacks $path"
done
unexpected="$(awk '{print $6}' "$work/contents.txt" | grep -v -E '^\./usr/$|^\./usr/(bin|share|share/man|share/man/man1)/$|^\./usr/bin/(vorlix|laptop-sim)$|^\./usr/share/man/man1/(vorlix|laptop-sim)\.1\.gz$' || true)"
[ -z "$unexpected" ] || fail "the package holds unexpected files: $unexpected"
if awk '{print $2}' "$work/contents.txt" | grep -v -q '^root/root$'; then
  fail "the package holds files not owned by root"
fi
pass "contents: /usr/bin/{vorlix,laptop-sim}, /usr/share/man/man1/{vorlix,laptop-sim}.1.gz, owned by root"

echo "== install and remove with apt"
# Another apt (an unattended upgrade, say) may hold the package lock: each call waits for it.
if [ "$(id -u)" != 0 ] || ! command -v apt-get >/dev/null; then
  skip "apt install/remove: needs root and apt-get"
elif dpkg-query -W -f='${Status}' vorlix 2>/dev/null | grep -q "install ok installed"; then
  skip "apt install/remove: a vorlix package is installed already; left alone"
else
  installed_by_us=1
  (cd "$work/package" && DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 install -y -q \
    "./$(basename "$deb")") >"$work/apt-install.log" 2>&1 ||
    { cat "$work/apt-install.log" >&2; fail "apt-get install ./$(basename "$deb")"; }
  pass "apt-get install -y ./$(basename "$deb")"

  [ -x /usr/bin/vorlix ] || fail "/usr/bin/vorlix missing after install"
  got="$(/usr/bin/vorlix --version)" || fail "/usr/bin/vorlix --version"
  [ "$got" = "vorlix $version" ] || fail "/usr/bin/vorlix --version says '$got'"
  /usr/bin/laptop-sim --help | grep -q '^Usage: laptop-sim' || fail "/usr/bin/laptop-sim --help"
  pass "/usr/bin/vorlix --version: $got; /usr/bin/laptop-sim --help"
  # Another copy (a `cmake --install` into /usr/local) comes first on PATH and in man's
  # search: not this package's fault, so told, and the package's own pages looked for where
  # it put them.
  on_path="$(command -v vorlix || true)"
  if [ "$on_path" != /usr/bin/vorlix ]; then
    echo "note: vorlix on PATH is $on_path, not the package's /usr/bin/vorlix"
  fi
  if command -v man >/dev/null; then
    for name in vorlix laptop-sim; do
      found="$(MANPATH=/usr/share/man man -w "$name")" || fail "man -w $name in /usr/share/man"
      [ "$found" = "/usr/share/man/man1/$name.1.gz" ] || fail "man -w $name found $found"
      render_check "$found" || fail "man $name does not render cleanly"
      first="$(man -w "$name" 2>/dev/null || true)"
      if [ "$first" != "$found" ]; then
        echo "note: man $name shows $first, which comes before the package's $found"
      fi
    done
    pass "man -w vorlix: /usr/share/man/man1/vorlix.1.gz (laptop-sim too), both render"
  else
    [ -f /usr/share/man/man1/vorlix.1.gz ] || fail "/usr/share/man/man1/vorlix.1.gz missing"
    skip "man -w: man is not installed; the pages are in /usr/share/man/man1"
  fi

  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 remove -y -q vorlix >"$work/apt-remove.log" 2>&1 ||
    { cat "$work/apt-remove.log" >&2; fail "apt-get remove -y vorlix"; }
  installed_by_us=0
  for path in /usr/bin/vorlix /usr/bin/laptop-sim /usr/share/man/man1/vorlix.1.gz \
    /usr/share/man/man1/laptop-sim.1.gz; do
    [ ! -e "$path" ] || fail "$path is still there after apt-get remove"
  done
  if dpkg-query -W -f='${Status}' vorlix 2>/dev/null | grep -q -v "not-installed"; then
    fail "dpkg still knows vorlix after removal: $(dpkg-query -W -f='${Status}' vorlix)"
  fi
  pass "apt-get remove -y vorlix: no file and no package state left"
fi

print_summary
