#!/usr/bin/env bash
# Runs the Pester tests of tests/module/ in the pwsh for Windows under wine
# (scripts/windows-pwsh.sh), against the module with the Windows engine
# (runtimes/win-x64/native/quillet.dll), all in one pwsh process. Installs wine first
# when it is missing. Ends with "windows-module: N passed, N failed, N skipped"; without
# wine and no way to install it, with "windows-module: skipped" alone (test-windows.sh
# has said why). Test files given as arguments run alone.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export QUILLET_BUILD_DIR=${QUILLET_BUILD_DIR:-$root/build}
export QUILLET_WINDOWS_BUILD_DIR=${QUILLET_WINDOWS_BUILD_DIR:-$QUILLET_BUILD_DIR-windows}
. "$root/scripts/wine-env.sh"
start=$SECONDS

fail() {
  echo "$1"
  echo "windows-module: 0 passed, 1 failed"
  exit 1
}

if ! find_wine && ! { "$root/scripts/install-windows-tools.sh" && find_wine; }; then
  [ "${CI:-}" = true ] && fail "windows-module: wine could not be installed"
  echo "windows-module: skipped"
  exit 0
fi
if [ ! -f "$QUILLET_WINDOWS_BUILD_DIR/src/quillet.dll" ]; then
  mkdir -p "$QUILLET_WINDOWS_BUILD_DIR"
  log=$QUILLET_WINDOWS_BUILD_DIR/build.log
  "$root/scripts/build-windows.sh" >"$log" 2>&1 || { cat "$log"; fail "windows-module: the Windows engine could not be built"; }
fi
module=$("$root/scripts/build-module.sh") || fail "windows-module: the module could not be built"
[ -f "$module/runtimes/win-x64/native/quillet.dll" ] || fail "windows-module: the module has no Windows engine"
"$root/scripts/windows-pwsh.sh" --layout || fail "windows-module: the pwsh for Windows could not be laid out"
# The package with both engines, for the test that installs it on Windows.
nupkg=$("$root/scripts/build-package.sh" 2>"$QUILLET_WINDOWS_BUILD_DIR/package.log" | tail -n 1) || { cat "$QUILLET_WINDOWS_BUILD_DIR/package.log"; fail "windows-module: the package could not be built"; }
laid=$SECONDS

export QUILLET_MODULE=$(dos "$module/Tarvenic.Quillet.psd1")
export QUILLET_ROOT=$(dos "$root")
export QUILLET_PACKAGE=$(dos "$nupkg")
unset QUILLET_PWSH_DLL
paths=()
for file in "${@:-$root/tests/module}"; do paths+=("'$(dos "$(realpath "$file")")'"); done
run_path=$(IFS=,; echo "${paths[*]}")
"$root/scripts/windows-pwsh.sh" -NoProfile -NonInteractive -Command "
  \$ErrorActionPreference = 'Stop'
  Import-Module Pester
  \$config = New-PesterConfiguration
  \$config.Run.Path = @($run_path)
  \$config.Run.PassThru = \$true
  \$config.Output.Verbosity = 'Detailed'
  \$result = Invoke-Pester -Configuration \$config
  # a failed BeforeAll or a file that does not parse counts as a failure too
  \$failed = \$result.FailedCount + \$result.FailedBlocksCount + \$result.FailedContainersCount
  'windows-module: pwsh for Windows and the package ready in $((laid - start)) s, tests under wine in ' + [int]((Get-Date) - (Get-Process -Id \$PID).StartTime).TotalSeconds + ' s'
  \"windows-module: \$(\$result.PassedCount) passed, \$failed failed, \$(\$result.SkippedCount) skipped\"
  if (\$failed -gt 0 -or \$result.Result -ne 'Passed') { exit 1 }
"
status=$?
[ $status -eq 0 ] || [ $status -eq 1 ] || echo "windows-module: 0 passed, 1 failed"
exit $status
