#!/usr/bin/env bash
# Builds the hash benchmark in Release (build-bench/) and runs it; extra arguments go
# to the benchmark program (e.g. --benchmark_filter=Md5).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUILLET_BUILD_BENCH=ON -DQUILLET_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j 2 --target quillet_bench_hash -- --no-print-directory
"$build/bench/quillet_bench_hash" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$@"
