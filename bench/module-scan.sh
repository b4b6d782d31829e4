#!/usr/bin/env bash
# Times Calculate-Checksum through ./quillet -Command on a tree, for the kinds none
# and md5, against pwsh starting with the module and doing nothing. Run it twice:
# plainly (output redirected) and with --terminal, which runs hyperfine inside a tmux
# pane so pwsh renders its progress on a real terminal.
# Usage: bench/module-scan.sh [--terminal] [TREE]   (default TREE: trees/treeB)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
terminal=no
if [ "${1:-}" = "--terminal" ]; then terminal=yes; shift; fi
tree=$(cd "${1:-$root/trees/treeB}" && pwd)
runs=${QUILLET_BENCH_RUNS:-5}

"$root/scripts/build-module.sh" >/dev/null   # build now, not inside a timed run
quillet="$root/quillet -NoProfile -NonInteractive -Command"
commands=(
  -n start "$quillet '\$null'"
  -n none "$quillet 'Calculate-Checksum $tree -Type none | Out-Null'"
  -n md5 "$quillet 'Calculate-Checksum $tree -Type md5 | Out-Null'"
)
if [ "$terminal" = no ]; then
  exec hyperfine --warmup 1 --runs "$runs" "${commands[@]}"
fi

result=$(mktemp)
session=quillet-bench-$$
printf -v line '%q ' hyperfine --warmup 1 --runs "$runs" --output inherit --export-markdown "$result" "${commands[@]}"
tmux new-session -d -s "$session" -x 200 -y 50 "$line; tmux wait-for -S $session"
tmux wait-for "$session"
cat "$result"
rm -f "$result"
