#!/usr/bin/env bash
# Installs the local host and prints the path of its pwsh.dll: pwsh as a .NET tool of
# this repository (.config/dotnet-tools.json). With --pester it also brings Pester
# into .tools/packages for the module tests. Does nothing but file tests when all is
# already there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
pwsh_version=7.6.9
pester_version=6.2.0

packages=${NUGET_PACKAGES:-$HOME/.nuget/packages}
pwsh_dll=$packages/powershell/$pwsh_version/tools/net10.0/any/unix/pwsh.dll
if [ ! -f "$pwsh_dll" ]; then
  echo "quillet: installing pwsh $pwsh_version as a local .NET tool" >&2
  (cd "$root" && dotnet tool restore >&2)
  if [ ! -f "$pwsh_dll" ]; then
    # a NuGet configuration may keep the packages elsewhere: ask dotnet where
    packages=$(cd "$root" && dotnet nuget locals global-packages --list | sed -E 's/^global-packages: *//')
    pwsh_dll=${packages%/}/powershell/$pwsh_version/tools/net10.0/any/unix/pwsh.dll
  fi
  [ -f "$pwsh_dll" ] || { echo "install-host: pwsh $pwsh_version was not installed" >&2; exit 1; }
fi

if [ "${1:-}" = --pester ] && [ ! -f "$root/.tools/packages/pester/$pester_version/tools/Pester.psd1" ]; then
  dotnet restore "$root/tests/module/Pester.restore.csproj" --packages "$root/.tools/packages" >&2
fi
echo "$pwsh_dll"
