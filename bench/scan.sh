#!/usr/bin/env bash
# Times whole scans through the engine against the usual tools, in one run, on warm
# caches: kind n (sizes and times only) against find printing size and mtime, and
# kind m (MD5 of every file) against md5sum over every file. The trees are built once
# into trees/ (about 2 GB) by bench/gen-trees.sh of the shared folder, found beside the
# project root or above it (QUILLET_GEN_TREES names another generator).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLET_BENCH_BUILD_DIR:-$root/build-scan-bench}
trees=$root/trees
gen=${QUILLET_GEN_TREES:-}
if [ -z "$gen" ]; then
  dir=$root
  while [ "$dir" != / ] && [ ! -f "$dir/shared/bench/gen-trees.sh" ]; do dir=$(dirname "$dir"); done
  gen=$dir/shared/bench/gen-trees.sh
fi

if [ ! -d "$trees/treeA" ] || [ ! -d "$trees/treeB" ]; then
  [ -f "$gen" ] || { echo "scan.sh: no shared/bench/gen-trees.sh beside or above $root; set QUILLET_GEN_TREES" >&2; exit 1; }
  bash "$gen" "$trees"
fi
command -v hyperfine >/dev/null || { apt-get update >/dev/null; apt-get install -y hyperfine >/dev/null; }

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUILLET_BUILD_BENCH=ON -DQUILLET_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j 2 --target quillet_bench_scan -- --no-print-directory
scan=$build/bench/quillet_bench_scan

for tree in treeA treeB; do
  "$scan" n "$trees/$tree"
done

echo "== kind n: entries per second (treeB: 101,110 entries)"
hyperfine --warmup 2 --runs 10 \
  "$scan n $trees/treeB" \
  "find $trees/treeB -printf '%s %T@\n' >/dev/null"

for tree in treeA treeB; do
  echo "== kind m: MB per second ($tree)"
  hyperfine --warmup 1 --runs 5 \
    "$scan m $trees/$tree" \
    "find $trees/$tree -type f -print0 | xargs -0 md5sum >/dev/null"
done
