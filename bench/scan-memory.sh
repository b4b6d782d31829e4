#!/usr/bin/env bash
# The memory a scan takes at its peak against what its snapshot keeps. Makes the
# generated tree once (1000 folders of 1000 small files; "scan-memory.sh 4m" makes and
# scans one of 4,000 folders as well) under trees/ (or QUILLET_BENCH_TREES) and reports,
# per kind (none, md5, sha256), the process's peak resident growth per entry of a scan
# (VmHWM after it minus the resident size before it), the bytes per entry the packed
# snapshot holds after it, and the time: in the native benchmark (Release build in
# build-scale/) and in pwsh with the module (./quillet).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLET_BENCH_BUILD_DIR:-$root/build-scale}
trees=${QUILLET_BENCH_TREES:-$root/trees}
kinds=${QUILLET_BENCH_KINDS:-none md5 sha256}

# A tree of p_folders folders of 1000 files of 5 to 40 bytes, made once.
make_tree() {
  local tree=$1 folders=$2
  [ -f "$tree/.complete" ] && return
  echo "making $tree ($folders folders of 1000 files)" >&2
  rm -rf "$tree"
  python3 - "$tree" "$folders" <<'PY'
import os, sys
tree, folders = sys.argv[1], int(sys.argv[2])
for d in range(folders):
    folder = os.path.join(tree, "d%04d" % d)
    os.makedirs(folder)
    for f in range(1000):
        with open(os.path.join(folder, "file%04d.txt" % f), "w") as out:
            out.write("content %d %d\n" % (d, f) * (1 + (d + f) % 3))
PY
  touch "$tree/.complete"
}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUILLET_BUILD_BENCH=ON -DQUILLET_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j 2 --target quillet_bench_scale -- --no-print-directory >/dev/null
grep -m1 'model name' /proc/cpuinfo

sizes=(1m)
if [ "${1:-}" = 4m ]; then sizes+=(4m); fi
for size in "${sizes[@]}"; do
  tree=$trees/generated-$size
  make_tree "$tree" "$((${size%m} * 1000))"
  echo "== $tree"
  for kind in $kinds; do
    "$build/bench/quillet_bench_scale" scan "${kind:0:1}" "$tree"
    "$root/quillet" -NoProfile -NonInteractive -Command "
      function Status([string] \$Field) {
        [long]((Get-Content /proc/self/status | Where-Object { \$_.StartsWith(\"\${Field}:\") }) -replace '\\D', '') * 1024
      }
      \$null = Calculate-Checksum '$root/bench' -Type $kind
      [GC]::Collect()
      [System.IO.File]::WriteAllText('/proc/self/clear_refs', '5')
      \$before = Status VmRSS
      \$watch = [System.Diagnostics.Stopwatch]::StartNew()
      \$snapshot = Calculate-Checksum '$tree' -Type $kind
      \$seconds = \$watch.Elapsed.TotalSeconds
      \$peak = Status VmHWM
      \$held = (Status VmRSS) - \$before
      \$entries = (Get-ChildItem -Recurse '$tree' | Measure-Object).Count
      'pwsh {0}: {1:n2} s, peak growth {2:n1} bytes/entry, held {3:n1} bytes/entry ({4} entries)' -f '$kind', \$seconds, ((\$peak - \$before) / \$entries), (\$held / \$entries), \$entries
    "
  done
done
