#!/usr/bin/env bash
# `recoverer-cli scan --restore` of the 1 GiB card image holding 200 camera-sized
# JPEGs with 1, 2 (and 4, where the machine has 4 processors) thumbnail
# decoders, against a header/footer carver that decodes nothing, and of a FAT32
# card listing the same photos as files with 1 and 2 decoders, interleaved
# in every round so that other load on the machine falls on all of them alike.
# Prints the median wall and processor time of each and the ratios, then peak
# memory. On a machine that others load too, BRINDLE_BENCH_NICE=-20 (as root)
# runs the measured programs in a session of their own scheduled ahead of the
# others (autogroup nice), so that the decoders get the cores.
#   bench/parallel_scan.sh [build-dir] [rounds]
set -euo pipefail
if [ -n "${BRINDLE_BENCH_NICE:-}" ] && [ -z "${BRINDLE_BENCH_SESSION:-}" ]; then
  export BRINDLE_BENCH_SESSION=1
  exec setsid -w bash -c 'echo "$BRINDLE_BENCH_NICE" >/proc/self/autogroup || true; exec "$0" "$@"' "$0" "$@"
fi
build=${1:-build}
rounds=${2:-5}
dir=${BRINDLE_BENCH_DIR:-/tmp/brindle-scan-bench}
mkdir -p "$dir"
[ -f "$dir/photos.bin" ] || "$build/bench/make_scan_card" "$dir/photos.bin" 200
[ -f "$dir/fat.bin" ] || "$build/bench/make_scan_card" "$dir/fat.bin" 200 fat
cli="$build/apps/recoverer-cli/recoverer-cli"
reference="$build/bench/header_footer_carve"
cat "$dir/photos.bin" "$dir/fat.bin" >/dev/null

names=(reference j1 j2)
commands=("$reference $dir/photos.bin $dir/out"
          "$cli scan $dir/photos.bin --quiet -j 1 --restore $dir/out"
          "$cli scan $dir/photos.bin --quiet -j 2 --restore $dir/out")
if [ "$(nproc)" -ge 4 ]; then
  names+=(j4)
  commands+=("$cli scan $dir/photos.bin --quiet -j 4 --restore $dir/out")
fi
names+=(fat_j1 fat_j2)
commands+=("$cli scan $dir/fat.bin --quiet -j 1" "$cli scan $dir/fat.bin --quiet -j 2")

run=(nice -n "${BRINDLE_BENCH_NICE:-0}")
echo "$(nproc) processors; $(cat /proc/self/autogroup 2>/dev/null); load average $(cut -d" " -f1-3 /proc/loadavg)"
declare -A times cpu
for ((round = 0; round <= rounds; ++round)); do
  for i in "${!names[@]}"; do
    rm -rf "$dir/out"
    # Round 0 warms the page cache and is not counted.
    # shellcheck disable=SC2086
    "${run[@]}" /usr/bin/time -f "%e %U %S" -o "$dir/time.txt" ${commands[$i]} >/dev/null 2>&1
    if [ "$round" -gt 0 ]; then
      read -r wall user sys <"$dir/time.txt"
      times[${names[$i]}]+="$(awk -v w="$wall" 'BEGIN {printf "%d", w * 1000}') "
      cpu[${names[$i]}]+="$(awk -v u="$user" -v s="$sys" 'BEGIN {printf "%d", (u + s) * 1000}') "
    fi
  done
done
rm -rf "$dir/out" "$dir/time.txt"

median() { tr ' ' '\n' <<<"$1" | grep . | sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
declare -A med
for n in "${names[@]}"; do
  med[$n]=$(median "${times[$n]}")
  printf "%-10s wall median %6s ms (runs: %s)  processor median %6s ms\n" "$n" "${med[$n]}" "${times[$n]}" \
    "$(median "${cpu[$n]}")"
done
for n in "${names[@]}"; do
  [ "$n" = reference ] && continue
  [ "$n" = fat_j1 ] && continue
  [ "$n" = fat_j2 ] && { awk -v a="${med[fat_j1]}" -v b="${med[fat_j2]}" \
    'BEGIN {printf "%-10s speed-up over fat_j1 %.2fx\n", "fat_j2", a / b}'; continue; }
  [ "$n" = j1 ] && { awk -v t="${med[j1]}" -v ref="${med[reference]}" \
    'BEGIN {printf "%-10s time / header-footer reference %.2fx\n", "j1", t / ref}'; continue; }
  awk -v n="$n" -v j1="${med[j1]}" -v t="${med[$n]}" -v ref="${med[reference]}" \
    'BEGIN {printf "%-10s speed-up over j1 %.2fx   time / header-footer reference %.2fx\n", n, j1 / t, t / ref}'
done
for n in j1 j2; do
  /usr/bin/time -f "$n scan --restore: peak RSS %M KiB" "$cli" scan "$dir/photos.bin" --quiet -${n/j/j } --restore "$dir/out" >/dev/null
  rm -rf "$dir/out"
done
