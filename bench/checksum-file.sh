#!/usr/bin/env bash
# Times Store-Data, Load-Data and Compare-Data on a 1,000,000-entry snapshot (Release
# build in build-commands-bench/), then the same amount of work by standard tools: cp of a file
# of the checksum file's size, and diff of two sorted 1,000,000-line listings. Store-Data
# and Load-Data run unsigned (/0) and signed (/1): the engine's share of a signature is
# the SHA-256 of the file, taken on a thread of its own while the file is read, or read
# back from the system's cache while it is written (the module's RSA or ECDSA signature
# of the short message adds a millisecond or two), so compare /1 with /0 on a machine
# with a core to spare. The fsync that ends a store varies from run to run: compare /1
# with /0 of the same run, and over several runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLET_BENCH_BUILD_DIR:-$root/build-commands-bench}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUILLET_BUILD_BENCH=ON -DQUILLET_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j 2 --target quillet_bench_checksum_file -- --no-print-directory
"$build/bench/quillet_bench_checksum_file" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$@"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
size=$(find /tmp -maxdepth 2 -path '*quillet-bench-*/load' -printf '%s\n' 2>/dev/null | head -n 1)
size=${size:-100000000}
head -c "$size" /dev/urandom >"$work/source"
awk 'BEGIN { for (d = 0; d < 1000; d++) for (f = 0; f < 1000; f++) printf "/srv/data/snapshot/dir%d/file-%d.dat %d\n", 10000 + d, 100000 + f, d * 1000 + f }' | sort >"$work/a"
awk '{ if (NR % 1000 == 1) $2 = $2 + 1; print }' "$work/a" >"$work/b"
timeit() {
  local label=$1
  shift
  local best=
  for _ in 1 2 3 4 5; do
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null || true
    end=$(date +%s.%N)
    local t
    t=$(echo "$end - $start" | bc)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc)" = 1 ]; then best=$t; fi
  done
  echo "$label: best of 5 ${best}s"
}
echo "reference: a $size-byte file, 1,000,000-line listings"
timeit "cp (with sync)" sh -c "rm -f '$work/copy'; cp '$work/source' '$work/copy' && sync '$work/copy'"
timeit "cp (no sync)" sh -c "rm -f '$work/copy'; cp '$work/source' '$work/copy'"
timeit "diff of sorted listings" diff "$work/a" "$work/b"
