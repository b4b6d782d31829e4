#!/usr/bin/env bash
# Builds what the module needs, runs the Pester tests of tests/module/ (or the test
# files given as arguments) in the local pwsh and ends with "module: N passed, N failed".
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if ! module=$("$root/scripts/build-module.sh") || ! pwsh_dll=$("$root/scripts/install-host.sh" --pester); then
  echo "the module or its host could not be built"
  echo "module: 0 passed, 1 failed"
  exit 1
fi
# The tools the access-control and metadata tests make their changes with (setcap,
# setfacl, setfattr); without them those tests skip what they cannot do.
"$root/scripts/install-test-tools.sh" || echo "some tests will skip what their tools would do (setcap, setfacl, setfattr)"
pester=$(ls -d "$root"/.tools/packages/pester/*/tools/Pester.psd1 | sort -V | tail -n 1)
export QUILLET_BUILD_DIR=${QUILLET_BUILD_DIR:-$root/build}
export QUILLET_MODULE=$module/Tarvenic.Quillet.psd1
export QUILLET_PWSH_DLL=$pwsh_dll
export QUILLET_ROOT=$root
export POWERSHELL_TELEMETRY_OPTOUT=1 POWERSHELL_UPDATECHECK=Off

# The remoting tests run against an OpenSSH server on the loopback interface, started
# for this run and stopped by its process id at the end; without one they are skipped.
ssh_dir=$(mktemp -d)
ssh_pid=
stop_sshd() {
  if [ -n "$ssh_pid" ]; then
    kill "$ssh_pid" 2>/dev/null
    wait "$ssh_pid" 2>/dev/null
  fi
  rm -rf "$ssh_dir"
}
trap stop_sshd EXIT
if ! reason=$("$root/scripts/install-sshd.sh" 2>&1 >/dev/null); then
  echo "remoting tests skipped: OpenSSH server not installed (${reason##*$'\n'})"
elif ! started=$("$root/scripts/start-sshd.sh" "$ssh_dir" "$(dirname "$module")" 2>&1); then
  echo "remoting tests skipped: ${started##*$'\n'}"
else
  read -r ssh_port ssh_pid <<<"${started##*$'\n'}"
  export QUILLET_SSH_PORT=$ssh_port QUILLET_SSH_KEY=$ssh_dir/user_key
fi

run_path=
for file in "${@:-$root/tests/module}"; do run_path+="${run_path:+,}'$(realpath "$file")'"; done

dotnet "$pwsh_dll" -NoProfile -NonInteractive -Command "
  \$ErrorActionPreference = 'Stop'
  Import-Module '$pester'
  \$config = New-PesterConfiguration
  \$config.Run.Path = @($run_path)
  \$config.Run.PassThru = \$true
  \$config.Output.Verbosity = 'Detailed'
  \$result = Invoke-Pester -Configuration \$config
  # a failed BeforeAll or a file that does not parse counts as a failure too
  \$failed = \$result.FailedCount + \$result.FailedBlocksCount + \$result.FailedContainersCount
  \"module: \$(\$result.PassedCount) passed, \$failed failed\"
  if (\$failed -gt 0 -or \$result.Result -ne 'Passed') { exit 1 }
"
status=$?
[ $status -eq 0 ] || [ $status -eq 1 ] || echo "module: 0 passed, 1 failed"
exit $status
