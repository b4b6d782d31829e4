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

. "$root/scripts/wine-env.sh"

if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || ! find_wine; then
  if ! "$root/scripts/install-windows-tools.sh" || ! find_wine; then
    [ "${CI:-}" = true ] && fail "windows: the mingw-w64 toolchain or wine could not be installed"
    echo "windows: the mingw-w64 toolchain or wine is missing and could not be installed; neither the Windows build nor the module on Windows is tested"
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

trap '"$server" -k >/dev/null 2>&1' EXIT
wine_prefix || fail "windows: wine could not create its prefix"

# A directory link for the reparse-point test: wine makes none itself, but shows a
# link made on this side as one.
fixture=$wbuild/link-fixture
rm -rf "$fixture" && mkdir -p "$fixture/real" && printf 'in' >"$fixture/real/inside.txt" && ln -s real "$fixture/link"
export QUILLET_LINK_FIXTURE=$(dos "$fixture")

xml=$wbuild/windows-tests.xml
rm -f "$xml"
timeout 900 "$wine" "$wbuild/tests/native/quillet_tests.exe" --gtest_brief=1 "--gtest_output=xml:$(dos "$xml")" 2>&1 |
  grep -v -E '^Running main\(\) from '
[ -f "$xml" ] || fail "windows: the test program ended without its report"
head=$(grep -o -m 1 '<testsuites [^>]*>' "$xml")
attribute() { sed -E "s/.* $1=\"([0-9]+)\".*/\\1/" <<<"$head"; }
total=$(attribute tests)
failed=$(($(attribute failures) + $(attribute errors)))
skipped=$(grep -c 'result="skipped"' "$xml")
passed=$((total - $(attribute disabled) - skipped - failed))

# The same tree through both engines, one kind after the other: the POSIX engine's
# checksum file and the Windows engine's agree byte for byte, except for the fields
# the comparison takes apart by name (tests/cross/compare_checksum_files.cpp). Times
# are set explicitly: a fixed last write, and a last access that no read moves.
same=$wbuild/same-tree
rm -rf "$same" && mkdir -p "$same/tree/sub/deeper"
printf 'alpha\n' >"$same/tree/a.txt"
: >"$same/tree/empty.txt"
seq 1 20000 >"$same/tree/sub/numbers.txt"
printf 'gamma' >"$same/tree/sub/deeper/c.txt"
printf 'zeta' >"$same/tree/Zeta.TXT"
find "$same/tree" -depth -exec touch -m -d '2023-11-14 22:13:20 UTC' {} +
find "$same/tree" -depth -exec touch -a -d "@$(date +%s)" {} +
for kind in c m d n; do
  if "$build/tests/cross/quillet_store_tree" $kind "$same/tree" "$same/posix-$kind.qcs" &&
    "$wine" "$wbuild/tests/cross/quillet_store_tree.exe" $kind "$(dos "$same/tree")" "$(dos "$same/windows-$kind.qcs")" &&
    "$build/tests/cross/quillet_compare_checksum_files" "$same/posix-$kind.qcs" "$same/windows-$kind.qcs" Z:; then
    passed=$((passed + 1))
  else
    echo "windows: the checksum files of kind $kind differ"
    failed=$((failed + 1))
  fi
done

echo "windows: tools ready in $((installed - start)) s, built in $((built - installed)) s, tests under wine in $((SECONDS - built)) s"
echo "windows: $passed passed, $failed failed$([ "$skipped" -gt 0 ] && echo ", $skipped skipped")"
[ "$failed" -eq 0 ]
