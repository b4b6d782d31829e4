#!/usr/bin/env bash
# Configures (once) and builds the native engine, libquillet.so and the native tests.
# QUILLET_BUILD_DIR chooses the build folder (default: build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLET_BUILD_DIR:-$root/build}
if [ ! -f "$build/CMakeCache.txt" ]; then
  # The tests' OpenSSL oracle is found when the build is configured; without it those
  # tests skip with one line.
  "$root/scripts/install-test-tools.sh" || echo "build-native: some tests will skip what their tools would do (OpenSSL oracle, setcap, setfacl, setfattr)" >&2
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${QUILLET_CMAKE_ARGS:-} >/dev/null
fi
cmake --build "$build" -j "$(nproc)" -- --no-print-directory
