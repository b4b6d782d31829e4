#!/usr/bin/env bash
# Installs what the browser tests need when it is missing: Debian's chromium (through
# apt-install.sh, needs root or sudo) and the npm package playwright-core, the client
# that drives it, into .tools/browser. Playwright never downloads a browser of its own
# here: the tests start /usr/bin/chromium. Prints the folder with node_modules.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
command -v chromium >/dev/null 2>&1 || "$root/scripts/apt-install.sh" install-browser chromium
command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1 ||
  "$root/scripts/apt-install.sh" install-browser nodejs npm
tools=$root/.tools/browser
if ! cmp -s "$root/tests/browser/package.json" "$tools/package.json" || [ ! -d "$tools/node_modules/playwright-core" ]; then
  mkdir -p "$tools"
  cp "$root/tests/browser/package.json" "$tools/package.json"
  log=$(mktemp)
  if ! (cd "$tools" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm install --no-audit --no-fund) >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    echo "install-browser: could not install playwright-core" >&2
    exit 1
  fi
  rm -f "$log"
fi
echo "$tools"
