#!/usr/bin/env bash
# Runs the pwsh for Windows under wine with the given pwsh arguments (-NoProfile,
# -NonInteractive, -Command text or -File path) and exits with its exit code. Lays it
# out first in $QUILLET_WINDOWS_BUILD_DIR/windows-host when out of date: the program of
# tests/windows-host published self-contained for win-x64, the Windows modules of the
# pwsh tool package beside it as its $PSHOME, and Pester among them. Needs wine
# (scripts/install-windows-tools.sh); with --layout it only lays the host out.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLET_BUILD_DIR:-$root/build}
wbuild=${QUILLET_WINDOWS_BUILD_DIR:-$build-windows}
host=$wbuild/windows-host
stamp=$host/.quillet-host.stamp
. "$root/scripts/wine-env.sh"

pwsh_dll=$("$root/scripts/install-host.sh" --pester)
pester=$(ls -d "$root"/.tools/packages/pester/*/tools | sort -V | tail -n 1)
if [ ! -f "$stamp" ] || [ -n "$(find "$root/tests/windows-host" \( -name bin -o -name obj \) -prune -o -type f -newer "$stamp" -print -quit)" ]; then
  [ -t 2 ] && echo "quillet: publishing the pwsh for Windows" >&2
  rm -rf "$host"
  mkdir -p "$wbuild"
  log=$wbuild/windows-host.log
  if ! dotnet publish "$root/tests/windows-host/QuilletWindowsHost.csproj" -c Release -o "$host" -nologo >"$log" 2>&1; then
    cat "$log" >&2
    exit 1
  fi
  # The tool package's Windows pwsh: its modules and the assemblies they load; the
  # program and the engine just published stay.
  cp -rn "$(dirname "$(dirname "$pwsh_dll")")/win/." "$host/"
  mkdir -p "$host/Modules/Pester"
  cp -r "$pester/." "$host/Modules/Pester/"
  touch "$stamp"
fi
[ "${1:-}" = --layout ] && exit 0

find_wine || { echo "windows-pwsh: wine is missing (scripts/install-windows-tools.sh installs it)" >&2; exit 1; }
wine_prefix
# Without this the runtime fails under wine with an internal error in its finalizer
# after a garbage collection.
export DOTNET_EnableWriteXorExecute=0 POWERSHELL_TELEMETRY_OPTOUT=1 POWERSHELL_UPDATECHECK=Off
# wine's note that the Z: drive has no volume label is no output of pwsh's
exec "$wine" "$host/pwsh.exe" "$@" 2> >(grep -v --line-buffered '^wine: Read access denied for device' >&2)
