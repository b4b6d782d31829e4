#!/usr/bin/env bash
# Configures (once) and builds the native engine, libquillet.so and the native tests.
# QUILLET_BUILD_DIR chooses the build folder (default: build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLET_BUILD_DIR:-$root/build}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${QUILLET_CMAKE_ARGS:-} >/dev/null
fi
cmake --build "$build" -j "$(nproc)" -- --no-print-directory
