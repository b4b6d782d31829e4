#!/usr/bin/env bash
# Builds what is out of date for the module and prints the module folder
# ($QUILLET_BUILD_DIR/module/Tarvenic.Quillet): the native library alone (not the
# native tests), the C# module, its format views filled with the texts of the engine's
# message table (module/Tarvenic.Quillet.Format.ps1xml.in), and the library in the
# module's runtimes/<rid>/native/ folder, beside quillet.dll in runtimes/win-x64/native/
# when the Windows engine has been built. Up-to-date checks are timestamp comparisons against
# stamp files, so nothing is invoked when nothing changed. Each step is named on stderr
# as it starts, in a terminal and in a CI log alike; build output goes to
# $QUILLET_BUILD_DIR/module/build.log and is shown only when a step fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLET_BUILD_DIR:-$root/build}
out=$build/module/Tarvenic.Quillet
native_stamp=$build/.quillet-native.stamp
module_stamp=$build/module/.quillet-module.stamp
rid=linux-$(uname -m | sed -e 's/x86_64/x64/' -e 's/aarch64/arm64/')

mkdir -p "$build/module"
log=$build/module/build.log
: >"$log"
step() { # description command...: runs one build step, quietly unless it fails
  local description=$1; shift
  echo "quillet: $description" >&2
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

filler=$build/tools/quillet_fill_messages
if newer_than "$native_stamp" "$root/src" "$root/tools" "$root/CMakeLists.txt" || [ ! -f "$build/src/libquillet.so" ] ||
  [ ! -x "$filler" ]; then
  if [ ! -f "$build/CMakeCache.txt" ]; then
    # the same configuration ./test uses, so it only adds the tests later
    step "configuring the native build in $build" \
      cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${QUILLET_CMAKE_ARGS:-}
  fi
  step "building the native library (libquillet.so)" \
    cmake --build "$build" --target quillet quillet_fill_messages -j "$(nproc)" -- --no-print-directory
  touch "$native_stamp"
fi

if newer_than "$module_stamp" "$root/module" || [ ! -f "$out/Tarvenic.Quillet.dll" ]; then
  step "building the module (Tarvenic.Quillet.dll)" \
    dotnet build "$root/module/Tarvenic.Quillet.csproj" -c Release -o "$out" -nologo
  touch "$module_stamp"
fi

# The format views: German words come from the message table only.
format=$out/Tarvenic.Quillet.Format.ps1xml
template=$root/module/Tarvenic.Quillet.Format.ps1xml.in
if [ ! -f "$format" ] || [ "$template" -nt "$format" ] || [ "$filler" -nt "$format" ]; then
  step "filling the format views (Tarvenic.Quillet.Format.ps1xml)" "$filler" "$template" "$format"
fi

place() { # library rid: copies a built native library into runtimes/<rid>/native/
  local native=$out/runtimes/$2/native
  if [ ! -f "$native/$(basename "$1")" ] || [ "$1" -nt "$native/$(basename "$1")" ]; then
    mkdir -p "$native"
    # A new file renamed into place: a pwsh that has the old library loaded keeps it.
    cp -p "$1" "$native/.$(basename "$1").new"
    mv -f "$native/.$(basename "$1").new" "$native/$(basename "$1")"
  fi
}
place "$build/src/libquillet.so" "$rid"
# The Windows engine too, when it has been cross-built (scripts/build-windows.sh).
windows_library=${QUILLET_WINDOWS_BUILD_DIR:-$build-windows}/src/quillet.dll
[ -f "$windows_library" ] && place "$windows_library" win-x64
echo "$out"
