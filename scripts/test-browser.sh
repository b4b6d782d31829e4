#!/usr/bin/env bash
# Writes change reports with the module and checks them in headless Chromium
# (tests/browser/); installs Chromium and its client first when they are missing. The
# reports and the screenshots of them stay in $QUILLET_BUILD_DIR/browser for a person
# to look at. Ends with "browser: N passed, N failed", or "browser: skipped" with the
# reason when Chromium cannot be installed (a failure in CI).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLET_BUILD_DIR:-$root/build}
if ! tools=$("$root/scripts/install-browser.sh" 2> >(tail -n 1 >&2)); then
  # A CI machine must run them.
  if [ "${CI:-}" = true ]; then
    echo "browser: 0 passed, 1 failed"
    exit 1
  fi
  echo "browser tests skipped: Chromium or its client could not be installed"
  echo "browser: skipped"
  exit 0
fi
if ! module=$("$root/scripts/build-module.sh") || ! pwsh_dll=$("$root/scripts/install-host.sh"); then
  echo "the module or its host could not be built"
  echo "browser: 0 passed, 1 failed"
  exit 1
fi
out=$build/browser
mkdir -p "$out"
export POWERSHELL_TELEMETRY_OPTOUT=1 POWERSHELL_UPDATECHECK=Off
if ! QUILLET_MODULE=$module/Tarvenic.Quillet.psd1 dotnet "$pwsh_dll" -NoProfile -NonInteractive \
  -File "$root/tests/browser/New-Reports.ps1" -OutDir "$out"; then
  echo "the reports for the browser tests could not be written"
  echo "browser: 0 passed, 1 failed"
  exit 1
fi
# The test runs beside its client's node_modules.
cp "$root/tests/browser/report.test.mjs" "$tools/"
node "$tools/report.test.mjs" "$out"
