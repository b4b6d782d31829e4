#!/usr/bin/env bash
# Times a change report of 100,000 differences: Export-ChangeReport writing it, and
# headless Chromium opening it against a blank page (alternating in one browser), and
# prints its size per difference. Installs Chromium and playwright-core like the
# browser tests. Usage: bench/change-report.sh [RUNS]   (default 5; medians shown)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5}
module=$("$root/scripts/build-module.sh")
pwsh_dll=$("$root/scripts/install-host.sh")
tools=$("$root/scripts/install-browser.sh")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

grep -m 1 'model name' /proc/cpuinfo
export POWERSHELL_TELEMETRY_OPTOUT=1 POWERSHELL_UPDATECHECK=Off
dotnet "$pwsh_dll" -NoProfile -NonInteractive -File "$root/bench/change-report.ps1" \
  -Module "$module/Tarvenic.Quillet.psd1" -Work "$work" -Runs "$runs"
cp "$root/bench/change-report-load.mjs" "$tools/"
node "$tools/change-report-load.mjs" "$work/large.html" "$runs"
