#!/usr/bin/env bash
# This build's scans against an earlier commit's, in one run: builds the scan benchmark
# of both (Release; the earlier one in a temporary worktree), then times the scans of
# each tree with hyperfine, the two builds taking turns over several rounds, and prints
# per kind and tree both medians and their ratio (this build / the earlier one, the
# median of the rounds' ratios). For kind none it also times this build with
# "security" (each entry's extended attributes or security descriptor digested) and
# prints that cost per entry.
# Usage: scan-versus.sh COMMIT [TREE...]; trees default to tree B and the generated
# tree of scan-memory.sh under QUILLET_BENCH_TREES (or trees/). QUILLET_VERSUS_KINDS
# (default "n m s") and QUILLET_VERSUS_ROUNDS (default 3) change what is run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 1 ] || { echo "usage: scan-versus.sh COMMIT [TREE...]" >&2; exit 2; }
commit=$(git -C "$root" rev-parse --verify "$1^{commit}")
shift
trees=${QUILLET_BENCH_TREES:-$root/trees}
if [ $# -gt 0 ]; then set -- "$@"; else set -- "$trees/treeB" "$trees/generated-1m"; fi
kinds=${QUILLET_VERSUS_KINDS:-n m s}
rounds=${QUILLET_VERSUS_ROUNDS:-3}
build=${QUILLET_BENCH_BUILD_DIR:-$root/build-scan-bench}
earlier=$root/build-versus/${commit:0:12}

build_bench() {
  cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=Release -DQUILLET_BUILD_BENCH=ON -DQUILLET_BUILD_TESTS=OFF >/dev/null
  cmake --build "$2" -j 2 --target quillet_bench_scan -- --no-print-directory >/dev/null
}
build_bench "$root" "$build"
if [ ! -x "$earlier/build/bench/quillet_bench_scan" ]; then
  rm -rf "$earlier/source"
  mkdir -p "$earlier"
  git -C "$root" worktree add --detach "$earlier/source" "$commit" >/dev/null
  build_bench "$earlier/source" "$earlier/build"
  git -C "$root" worktree remove --force "$earlier/source"
fi
now=$build/bench/quillet_bench_scan
then_=$earlier/build/bench/quillet_bench_scan
grep -m1 'model name' /proc/cpuinfo
echo "this build against ${commit:0:12}, $rounds rounds"

# The median time in seconds of each command of a hyperfine JSON export, one per line.
medians() { jq -r '.results[].median' "$1"; }
json=$(mktemp)
trap 'rm -f "$json"' EXIT
for tree in "$@"; do
  tree=$(cd "$tree" && pwd)
  entries=$("$now" n "$tree" 2>&1 | grep -o '[0-9]*' | head -n 1)
  for kind in $kinds; do
    ratios=()
    for round in $(seq "$rounds"); do
      # The builds take turns going first.
      if [ $((round % 2)) = 1 ]; then
        hyperfine -N --warmup 1 --runs 5 --export-json "$json" "$now $kind $tree" "$then_ $kind $tree" >/dev/null
        read -r a b < <(medians "$json" | paste -sd ' ')
      else
        hyperfine -N --warmup 1 --runs 5 --export-json "$json" "$then_ $kind $tree" "$now $kind $tree" >/dev/null
        read -r b a < <(medians "$json" | paste -sd ' ')
      fi
      ratios+=("$(echo "$a / $b" | bc -l)")
      last="$a $b"
    done
    ratio=$(printf '%s\n' "${ratios[@]}" | sort -g |
      awk '{ r[NR] = $1 } END { print NR % 2 ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2 }')
    read -r a b <<<"$last"
    printf '%s kind %s: this %.3f s, earlier %.3f s (last round), ratio %.3f (rounds: %s)\n' \
      "$(basename "$tree")" "$kind" "$a" "$b" "$ratio" "$(printf '%.3f ' "${ratios[@]}")"
  done
  hyperfine -N --warmup 1 --runs 10 --export-json "$json" "$now n $tree 2" "$now n $tree 2 security" >/dev/null
  read -r plain secure < <(medians "$json" | paste -sd ' ')
  printf '%s kind n with security (2 workers): %.3f s against %.3f s, %.0f ns per entry (%s entries)\n' \
    "$(basename "$tree")" "$secure" "$plain" "$(echo "($secure - $plain) * 1000000000 / $entries" | bc -l)" "$entries"
done
