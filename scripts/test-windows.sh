#!/usr/bin/env bash
# Builds the Windows engine with mingw-w64 and runs its native test program under
# wine, headless, in a wine prefix inside the Windows build folder. Installs the
# toolchain and wine first when they are missing. Ends with
# "windows: N passed, N failed"; when the tools cannot be had outside CI, it says so
# in one line and ends with "windows: skipped" instead.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLET_BUILD_DIR:-$root/build}
wbuild=${QUILLET_WINDOWS_BUILD_DIR:-$build-windows}
export QUILLET_WINDOWS_BUILD_DIR=$wbuild
start=$SECONDS

fail() {
  echo "$1"
  echo "windows: 0 passed, 1 failed"
  exit 1
}

find_wine() {
  wine=$(command -v wine64 || true)
  [ -z "$wine" ] && [ -x /usr/lib/wine/wine64 ] && wine=/usr/lib/wine/wine64
  [ -n "$wine" ]
}

if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || ! find_wine; then
  if ! "$root/scripts/install-windows-tools.sh" || ! find_wine; then
    [ "${CI:-}" = true ] && fail "windows: the mingw-w64 toolchain or wine could not be installed"
    echo "windows: the mingw-w64 toolchain or wine is missing and could not be installed; the Windows build is not tested"
    echo "windows: skipped"
    exit 0
  fi
fi
installed=$SECONDS

mkdir -p "$wbuild"
log=$wbuild/build.log
if ! "$root/scripts/build-windows.sh" >"$log" 2>&1; then
  cat "$log"
  fail "windows: the cross-build failed"
fi
built=$SECONDS

# wine without a display, without its debug output, without offers to install Mono
# or Gecko, and with a prefix of its own that the first start creates.
server=$(dirname "$wine")/wineserver
[ -x "$server" ] || server=$(command -v wineserver || echo wineserver)
export WINEPREFIX=$wbuild/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe="
unset DISPLAY WAYLAND_DISPLAY
trap '"$server" -k >/dev/null 2>&1' EXIT
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  timeout 300 "$wine" wineboot --init >"$wbuild/wineboot.log" 2>&1 || { cat "$wbuild/wineboot.log"; fail "windows: wine could not create its prefix"; }
  "$server" -w
fi

xml=$wbuild/windows-tests.xml
rm -f "$xml"
timeout 900 "$wine" "$wbuild/tests/native/quillet_tests.exe" --gtest_brief=1 "--gtest_output=xml:Z:$xml" 2>&1 |
  grep -v -E '^Running main\(\) from '
[ -f "$xml" ] || fail "windows: the test program ended without its report"
head=$(grep -o -m 1 '<testsuites [^>]*>' "$xml")
attribute() { sed -E "s/.* $1=\"([0-9]+)\".*/\\1/" <<<"$head"; }
total=$(attribute tests)
failed=$(($(attribute failures) + $(attribute errors)))
skipped=$(grep -c 'result="skipped"' "$xml")
passed=$((total - $(attribute disabled) - skipped - failed))
echo "windows: tools ready in $((installed - start)) s, built in $((built - installed)) s, tests under wine in $((SECONDS - built)) s"
echo "windows: $passed passed, $failed failed$([ "$skipped" -gt 0 ] && echo ", $skipped skipped")"
[ "$failed" -eq 0 ]
