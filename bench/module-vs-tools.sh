#!/usr/bin/env bash
# Times Calculate-Checksum through ./quillet against the usual tools, in one run, on the
# generated trees with a warm page cache, and prints how many times faster the module
# is. The module is timed inside one pwsh (median of 3 after a warm-up); the tools with
# hyperfine (median of 3 after a warm-up).
#
#   md5  tree A and B: find | xargs -0 -P$(nproc) md5sum (25 files per call on A, 2,000
#                      on B) and md5deep -r -j$(nproc); the faster of the two counts
#   crc  tree A:       cksum over every file (rhash --crc32 -r shown beside it)
#   none tree B:       find -printf '%s %T@\n'
#   md5  one 1 GiB file: openssl dgst -md5
#   sha256 tree A and B: find | xargs -0 -P$(nproc) sha256sum (as for md5) and
#                      hashdeep -c sha256 -r -j$(nproc), the faster counts; and the same
#                      find | xargs with openssl dgst -sha256
#   sha256 one 1 GiB file: openssl dgst -sha256
#
# Usage: bench/module-vs-tools.sh. QUILLET_TREES chooses where the trees live (default
# trees/ in the project, git-ignored); they are made once by bench/gen-trees.sh of the
# shared folder beside or above the project root (QUILLET_GEN_TREES names another).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
trees=${QUILLET_TREES:-$root/trees}
gen=${QUILLET_GEN_TREES:-}
if [ -z "$gen" ]; then
  dir=$root
  while [ "$dir" != / ] && [ ! -f "$dir/shared/bench/gen-trees.sh" ]; do dir=$(dirname "$dir"); done
  gen=$dir/shared/bench/gen-trees.sh
fi
cpus=$(nproc)

missing=()
# Debian ships md5deep inside hashdeep; every other tool's package has its name.
declare -A package=([md5deep]=hashdeep [hashdeep]=hashdeep)
for tool in md5deep hashdeep rhash hyperfine openssl; do
  command -v "$tool" >/dev/null || missing+=("${package[$tool]:-$tool}")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update >/dev/null
  apt-get install -y $(printf '%s\n' "${missing[@]}" | sort -u) >/dev/null
fi
if [ ! -d "$trees/treeA" ] || [ ! -d "$trees/treeB" ]; then bash "$gen" "$trees"; fi
big=$trees/one-gib.bin
if [ ! -f "$big" ]; then head -c 1G /dev/urandom >"$big"; fi
A=$trees/treeA
B=$trees/treeB

"$root/scripts/build-module.sh" >/dev/null # build now, not inside a timed run
echo "warming the page cache"
find "$A" "$B" -type f -print0 | xargs -0 cat >/dev/null
cat "$big" >/dev/null

json=$(mktemp)
trap 'rm -f "$json"' EXIT
# The median of three hyperfine runs of one command, in seconds.
tool() {
  hyperfine --warmup 1 --runs 3 --style none --export-json "$json" "$1" >/dev/null 2>&1
  python3 -c 'import json,sys; print("%.4f" % json.load(open(sys.argv[1]))["results"][0]["median"])' "$json"
}

echo "timing the tools"
declare -A t
t[md5sum_A]=$(tool "find $A -type f -print0 | xargs -0 -P$cpus -n 25 md5sum >/dev/null")
t[md5deep_A]=$(tool "md5deep -r -j$cpus $A >/dev/null")
t[md5sum_B]=$(tool "find $B -type f -print0 | xargs -0 -P$cpus -n 2000 md5sum >/dev/null")
t[md5deep_B]=$(tool "md5deep -r -j$cpus $B >/dev/null")
t[cksum_A]=$(tool "find $A -type f -print0 | xargs -0 cksum >/dev/null")
t[rhash_A]=$(tool "rhash --crc32 -r $A >/dev/null")
t[find_B]=$(tool "find $B -printf '%s %T@\n' >/dev/null")
t[openssl_big]=$(tool "openssl dgst -md5 $big >/dev/null")
t[sha256sum_A]=$(tool "find $A -type f -print0 | xargs -0 -P$cpus -n 25 sha256sum >/dev/null")
t[hashdeep_A]=$(tool "hashdeep -c sha256 -r -j$cpus $A >/dev/null")
t[openssl_sha_A]=$(tool "find $A -type f -print0 | xargs -0 -P$cpus -n 25 openssl dgst -sha256 >/dev/null")
t[sha256sum_B]=$(tool "find $B -type f -print0 | xargs -0 -P$cpus -n 2000 sha256sum >/dev/null")
t[hashdeep_B]=$(tool "hashdeep -c sha256 -r -j$cpus $B >/dev/null")
t[openssl_sha_B]=$(tool "find $B -type f -print0 | xargs -0 -P$cpus -n 2000 openssl dgst -sha256 >/dev/null")
t[openssl_sha_big]=$(tool "openssl dgst -sha256 $big >/dev/null")

echo "timing the module"
module=$("$root/quillet" -NoProfile -NonInteractive -Command "
  function Median([scriptblock] \$run) {
    \$null = & \$run
    \$times = foreach (\$k in 1..3) { (Measure-Command { \$null = & \$run }).TotalSeconds }
    '{0:F4}' -f ((\$times | Sort-Object)[1])
  }
  'md5_A='    + (Median { Calculate-Checksum '$A' -Type md5 })
  'md5_A_1='  + (Median { Calculate-Checksum '$A' -Type md5 -ThrottleLimit 1 })
  'md5_B='    + (Median { Calculate-Checksum '$B' -Type md5 })
  'md5_B_1='  + (Median { Calculate-Checksum '$B' -Type md5 -ThrottleLimit 1 })
  'crc_A='    + (Median { Calculate-Checksum '$A' -Type crc })
  'none_B='   + (Median { Calculate-Checksum '$B' -Type none })
  'date_B='   + (Median { Calculate-Checksum '$B' -Type date })
  'md5_big='  + (Median { Calculate-Checksum '$big' -Type md5 })
  'sha256_A=' + (Median { Calculate-Checksum '$A' -Type sha256 })
  'sha256_B=' + (Median { Calculate-Checksum '$B' -Type sha256 })
  'sha256_big=' + (Median { Calculate-Checksum '$big' -Type sha256 })
")
# The small files again with each file opened, read and closed by its own system calls
# in place of batches through io_uring (in a pwsh of its own: the engine reads the
# setting from its process environment).
plain=$(QUILLET_BATCH_READS=off "$root/quillet" -NoProfile -NonInteractive -Command "
  \$null = Calculate-Checksum '$B' -Type md5
  \$times = foreach (\$k in 1..3) { (Measure-Command { \$null = Calculate-Checksum '$B' -Type md5 }).TotalSeconds }
  'md5_B_plain=' + ('{0:F4}' -f ((\$times | Sort-Object)[1]))
")
module+=$'\n'$plain
while IFS='=' read -r key value; do
  [ -n "$key" ] && t[$key]=${value//$'\r'/}
done <<<"$module"

ratio() { python3 -c 'import sys; print("%.2f" % (float(sys.argv[1]) / float(sys.argv[2])))' "$1" "$2"; }
faster() { python3 -c 'import sys; print(min(float(sys.argv[1]), float(sys.argv[2])))' "$1" "$2"; }

echo
echo "CPU: $(lscpu | sed -n 's/^Model name: *//p' | head -n 1), $cpus processors usable"
echo "SIMD: $(grep -o -w -E 'sse2|avx2|avx512f|avx512bw|vpclmulqdq|pclmulqdq|sha_ni' /proc/cpuinfo | sort -u | tr '\n' ' ')"
# The SHA-256 kernels the engine takes here, in its order of preference.
if grep -q -w sha_ni /proc/cpuinfo; then sha_kernel="SHA-NI, two files at once per worker; one file alone: one SHA-NI stream"
elif grep -q -w avx512bw /proc/cpuinfo; then sha_kernel="AVX-512, 16 lanes; one file alone: scalar"
elif grep -q -w avx2 /proc/cpuinfo; then sha_kernel="AVX2, 8 lanes; one file alone: scalar"
else sha_kernel="scalar"; fi
echo "SHA-256 kernel: ${QUILLET_SHA256_KERNEL:-$sha_kernel}"
printf '%-34s %9s %9s %9s\n' "case (seconds, median of 3)" module peer "x faster"
row() { printf '%-34s %9s %9s %9s\n' "$1" "$2" "$3" "$(ratio "$3" "$2")"; }
row "md5 tree A vs md5sum -P/md5deep" "${t[md5_A]}" "$(faster "${t[md5sum_A]}" "${t[md5deep_A]}")"
row "md5 tree B vs md5sum -P/md5deep" "${t[md5_B]}" "$(faster "${t[md5sum_B]}" "${t[md5deep_B]}")"
row "crc tree A vs cksum" "${t[crc_A]}" "${t[cksum_A]}"
row "crc tree A vs rhash --crc32" "${t[crc_A]}" "${t[rhash_A]}"
row "none tree B vs find -printf" "${t[none_B]}" "${t[find_B]}"
row "date tree B vs find -printf" "${t[date_B]}" "${t[find_B]}"
row "md5 1 GiB file vs openssl dgst" "${t[md5_big]}" "${t[openssl_big]}"
row "sha256 tree A vs sha256sum/hashdeep" "${t[sha256_A]}" "$(faster "${t[sha256sum_A]}" "${t[hashdeep_A]}")"
row "sha256 tree A vs openssl -P" "${t[sha256_A]}" "${t[openssl_sha_A]}"
row "sha256 tree B vs sha256sum/hashdeep" "${t[sha256_B]}" "$(faster "${t[sha256sum_B]}" "${t[hashdeep_B]}")"
row "sha256 tree B vs openssl -P" "${t[sha256_B]}" "${t[openssl_sha_B]}"
row "sha256 1 GiB file vs openssl dgst" "${t[sha256_big]}" "${t[openssl_sha_big]}"
echo
echo "peers: md5sum -P A ${t[md5sum_A]}, md5deep A ${t[md5deep_A]}, md5sum -P B ${t[md5sum_B]}, md5deep B ${t[md5deep_B]}"
echo "peers: sha256sum -P A ${t[sha256sum_A]}, hashdeep A ${t[hashdeep_A]}, sha256sum -P B ${t[sha256sum_B]}, hashdeep B ${t[hashdeep_B]}"
echo "module with -ThrottleLimit 1: md5 A ${t[md5_A_1]}, md5 B ${t[md5_B_1]}"
echo "module md5 B with plain calls for each file (QUILLET_BATCH_READS=off): ${t[md5_B_plain]}, batched: ${t[md5_B]}"
