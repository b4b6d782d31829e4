#!/usr/bin/env bash
# Times snapshots that travel, in one run: Invoke-Command returning a 100,000-entry md5
# snapshot over an SSH session on the loopback interface against returning the bytes
# of its stored file ([IO.File]::ReadAllBytes) over the same session, and
# Import-Clixml of a 1,000,000-entry snapshot against Load-Data of its stored file.
# Starts its own OpenSSH server (scripts/start-sshd.sh) and stops it at the end.
# Usage: bench/travel.sh [RUNS]   (default 5; the median of the runs is shown)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5}
module=$("$root/scripts/build-module.sh")
pwsh_dll=$("$root/scripts/install-host.sh")
"$root/scripts/install-sshd.sh"

work=$(mktemp -d)
pid=
cleanup() {
  [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
read -r port pid <<<"$("$root/scripts/start-sshd.sh" "$work/ssh" "$(dirname "$module")" | tail -n 1)"

# 100 folders of 999 small files each: 100,000 entries.
mkdir -p "$work/tree"
for d in $(seq -w 0 99); do
  mkdir "$work/tree/d$d"
  (cd "$work/tree/d$d" && for f in $(seq -w 0 998); do printf '%s' "$d$f" >"f$f.txt"; done)
done

grep -m 1 'model name' /proc/cpuinfo
export POWERSHELL_TELEMETRY_OPTOUT=1 POWERSHELL_UPDATECHECK=Off
dotnet "$pwsh_dll" -NoProfile -NonInteractive -File "$root/bench/travel.ps1" -Module "$module/Tarvenic.Quillet.psd1" \
  -Work "$work" -Port "$port" -KeyFile "$work/ssh/user_key" -Runs "$runs"
