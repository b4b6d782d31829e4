#!/usr/bin/env bash
# Builds the module as a package for pwsh's Install-PSResource and prints the path of
# the .nupkg ($QUILLET_BUILD_DIR/package/Tarvenic.Quillet.<version>.nupkg). The package
# holds the module as Import-Module loads it: the manifest, the assembly, its types,
# formats and help (the about topic in en-US/), and the native library for this platform under
# runtimes/<rid>/native/. Install it from a folder repository:
#   Register-PSResourceRepository -Name Quillet -Uri <folder of the .nupkg> -Trusted
#   Install-PSResource Tarvenic.Quillet -Repository Quillet
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLET_BUILD_DIR:-$root/build}
module=$("$root/scripts/build-module.sh")
pwsh_dll=$("$root/scripts/install-host.sh")

package=$build/package
stage=$package/stage/Tarvenic.Quillet
rm -rf "$package"
mkdir -p "$stage"
cp -p "$module"/Tarvenic.Quillet.{dll,psd1,Types.ps1xml,Format.ps1xml,dll-Help.xml} "$stage/"
cp -pr "$module/runtimes" "$module/en-US" "$stage/"
# the debug information stays with the build
find "$stage/runtimes" -name 'libquillet.so' -exec strip --strip-debug {} \;

POWERSHELL_TELEMETRY_OPTOUT=1 POWERSHELL_UPDATECHECK=Off dotnet "$pwsh_dll" -NoProfile -NonInteractive -Command "
  \$ErrorActionPreference = 'Stop'
  Compress-PSResource -Path '$stage' -DestinationPath '$package'
" >&2
rm -rf "$package/stage"
ls "$package"/Tarvenic.Quillet.*.nupkg
