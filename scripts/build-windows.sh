#!/usr/bin/env bash
# Cross-builds the Windows engine (quillet.dll), its native test program and the tree
# snapshot program with mingw-w64 (cmake/mingw-w64-x86_64.cmake).
# QUILLET_WINDOWS_BUILD_DIR chooses the build folder (default: the Linux build
# folder's name with "-windows" appended).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLET_BUILD_DIR:-$root/build}
wbuild=${QUILLET_WINDOWS_BUILD_DIR:-$build-windows}
if [ ! -f "$wbuild/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$wbuild" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
fi
# All targets: the library, the test program and the tree snapshot program (a target
# named here would be unknown to a build folder configured before it existed).
cmake --build "$wbuild" -j "$(nproc)" -- --no-print-directory
