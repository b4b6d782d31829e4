#!/usr/bin/env bash
# Times what a reference snapshot and move detection cost, in one run: a repeat md5
# scan with the previous snapshot as reference of the unchanged trees A and B against
# a kind none scan and a full md5 scan of the same tree, then Compare-Data of two
# 1,000,000-entry snapshots with and without move detection. Release build in
# build-incremental-bench/. The trees are those of scan.sh (trees/, or
# QUILLET_BENCH_TREES), built by bench/gen-trees.sh of the shared folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLET_BENCH_BUILD_DIR:-$root/build-incremental-bench}
trees=${QUILLET_BENCH_TREES:-$root/trees}
rounds=${QUILLET_BENCH_ROUNDS:-5}
gen=${QUILLET_GEN_TREES:-$root/../shared/bench/gen-trees.sh}

if [ ! -d "$trees/treeA" ] || [ ! -d "$trees/treeB" ]; then
  [ -f "$gen" ] || { echo "incremental.sh: no $gen; set QUILLET_GEN_TREES" >&2; exit 1; }
  bash "$gen" "$trees"
fi

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUILLET_BUILD_BENCH=ON -DQUILLET_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j 2 --target quillet_bench_incremental quillet_bench_checksum_file -- --no-print-directory

echo "== repeat scans of unchanged trees"
"$build/bench/quillet_bench_incremental" "$rounds" "$(cd "$trees/treeA" && pwd)" "$(cd "$trees/treeB" && pwd)"

echo "== Compare-Data of two 1,000,000-entry snapshots, without (/0) and with (/1) move detection"
"$build/bench/quillet_bench_checksum_file" --benchmark_filter='BM_CompareDataMoves' \
  --benchmark_repetitions="$rounds" --benchmark_report_aggregates_only=true 2>/dev/null |
  awk '/_median/ { print; t[$1] = $2 }
       END {
         without = t["BM_CompareDataMoves/0/real_time_median"]; with = t["BM_CompareDataMoves/1/real_time_median"]
         if (without > 0) printf "  with move detection: %.2fx the time without\n", with / without
       }'
