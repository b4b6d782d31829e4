#!/usr/bin/env bash
# Builds the reader's libFuzzer target with clang++-14 in build-fuzz/ and runs it on
# the committed corpus. Arguments go to the fuzzer (default: -max_total_time=600).
# New crashes land in tests/fuzz/crashes/, where the normal test run replays them.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${QUILLET_FUZZ_BUILD_DIR:-$root/build-fuzz}
if ! command -v clang++-14 >/dev/null || [ -z "$(find /usr/lib/llvm-14 -name 'libclang_rt.fuzzer*.a' 2>/dev/null)" ]; then
  apt-get install -y clang-14 libclang-rt-14-dev >/dev/null
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
    -DQUILLET_BUILD_FUZZ=ON -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" >/dev/null
fi
cmake --build "$build" --target quillet_fuzz_reader -j 2 -- --no-print-directory
work=$(mktemp -d)
cp "$root"/tests/fuzz/corpus/* "$work"/
cd "$root/tests/fuzz/crashes"
"$build/tests/fuzz/quillet_fuzz_reader" -max_len=4096 -rss_limit_mb=4096 "${@:--max_total_time=600}" "$work" \
  "$root/tests/fuzz/corpus"
