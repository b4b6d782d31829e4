#!/usr/bin/env bash
# Snapshots at scale: writes two synthetic md5 checksum files of 10 million entries
# that differ in 0.1% of their files, then times Load-Data of each, Compare-Data of the
# two and Store-Data of the first (checked byte for byte against its input), with the
# memory a held snapshot costs per entry. "scale.sh 100m" runs 100 million entries as
# well (about 17 GB of disk per file and most of a 24 GB machine's memory).
# A snapshot of a real tree: QUILLET_SCALE_TREE=/usr scans it (md5), stores it and
# reports what holding it loaded from that file costs. The files go to a new folder in
# QUILLET_SCALE_WORK (default: TMPDIR or /tmp).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLET_BENCH_BUILD_DIR:-$root/build-scale}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUILLET_BUILD_BENCH=ON -DQUILLET_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j 2 --target quillet_bench_scale -- --no-print-directory >/dev/null
bench=$build/bench/quillet_bench_scale
work=$(mktemp -d "${QUILLET_SCALE_WORK:-${TMPDIR:-/tmp}}/quillet-scale-XXXXXX")
trap 'rm -rf "$work"' EXIT
grep -m1 'model name' /proc/cpuinfo

sizes=(10000000)
if [ "${1:-}" = 100m ]; then sizes+=(100000000); fi
for n in "${sizes[@]}"; do
  echo "== $n entries"
  "$bench" write "$work/first" "$n"
  "$bench" write "$work/second" "$n" changed
  /usr/bin/time -f 'process: %e s wall, peak resident %M kB' "$bench" run "$work/first" "$work/second" "$work/stored"
  cmp "$work/first" "$work/stored" && echo "store: byte-identical to the input"
  rm -f "$work/first" "$work/second" "$work/stored"
done

if [ -n "${QUILLET_SCALE_TREE:-}" ]; then
  echo "== md5 snapshot of $QUILLET_SCALE_TREE"
  "$bench" snapshot m "$QUILLET_SCALE_TREE" "$work/tree"
  "$bench" load "$work/tree"
fi
