#!/usr/bin/env bash
# Builds what is out of date for the module and prints the module folder
# ($QUILLET_BUILD_DIR/module/Tarvenic.Quillet): the native engine, the C# module, and
# libquillet.so beside the module's dll. Up-to-date checks are timestamp comparisons
# against stamp files, so nothing is invoked when nothing changed. Build output goes
# to $QUILLET_BUILD_DIR/module/build.log and is shown only when a build fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLET_BUILD_DIR:-$root/build}
out=$build/module/Tarvenic.Quillet
native_stamp=$build/.quillet-native.stamp
module_stamp=$build/module/.quillet-module.stamp

mkdir -p "$build/module"
log=$build/module/build.log
: >"$log"
quietly() {
  [ -t 2 ] && echo "building: $*" >&2
  if ! "$@" >>"$log" 2>&1; then
    cat "$log" >&2
    exit 1
  fi
}

newer_than() { # stamp path...: true when the stamp is missing or any file is newer
  local stamp=$1; shift
  [ ! -f "$stamp" ] && return 0
  [ -n "$(find "$@" \( -name bin -o -name obj \) -prune -o -type f -newer "$stamp" -print -quit 2>/dev/null)" ]
}

if newer_than "$native_stamp" "$root/src" "$root/CMakeLists.txt" || [ ! -f "$build/src/libquillet.so" ]; then
  if [ -f "$build/CMakeCache.txt" ]; then
    # configured already: the library is all the module needs
    quietly cmake --build "$build" --target quillet -j "$(nproc)" -- --no-print-directory
  else
    QUILLET_BUILD_DIR=$build quietly "$root/scripts/build-native.sh"
  fi
  touch "$native_stamp"
fi

if newer_than "$module_stamp" "$root/module" || [ ! -f "$out/Tarvenic.Quillet.dll" ]; then
  quietly dotnet build "$root/module/Tarvenic.Quillet.csproj" -c Release -o "$out" -nologo
  touch "$module_stamp"
fi

if [ ! -f "$out/libquillet.so" ] || [ "$build/src/libquillet.so" -nt "$out/libquillet.so" ]; then
  cp -p "$build/src/libquillet.so" "$out/libquillet.so"
fi
echo "$out"
