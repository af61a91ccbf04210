#!/usr/bin/env bash
# `recoverer-cli image` against `dd bs=1M` of the same healthy loop device, in
# one run: the median of several runs of each, both reading the device from the
# page cache and writing into the same folder, and their ratio.
#   bench/image_vs_dd.sh [build-dir] [MiB] [runs]
# Needs root (losetup).
set -euo pipefail
build=${1:-build}
mib=${2:-512}
runs=${3:-5}
dir=${BRINDLE_BENCH_DIR:-/tmp/brindle-image-bench}
cli="$build/apps/recoverer-cli/recoverer-cli"
[ "$(id -u)" = 0 ] || { echo "needs root for a loop device" >&2; exit 1; }
mkdir -p "$dir"
card="$dir/card-$mib.raw"
[ -f "$card" ] || head -c "$((mib << 20))" /dev/urandom > "$card"
loop=$(losetup --find --show --read-only "$card")
trap 'losetup -d "$loop"; rm -f "$dir/dd.bin" "$dir/image.bin"' EXIT
cat "$loop" > /dev/null  # both start from the page cache

seconds() { local t0 t1; t0=$(date +%s.%N); "$@" > /dev/null 2>&1; t1=$(date +%s.%N); echo "$t1 - $t0" | bc -l; }
median() { sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

dd_times=() image_times=()
for ((i = 0; i < runs; i++)); do
  rm -f "$dir/dd.bin" "$dir/image.bin"
  dd_times+=("$(seconds dd if="$loop" of="$dir/dd.bin" bs=1M)")
  rm -f "$dir/dd.bin"
  image_times+=("$(seconds "$cli" image "$loop" "$dir/image.bin" --quiet)")
  cmp -n "$((mib << 20))" "$loop" "$dir/image.bin" || { echo "the image differs from the device" >&2; exit 1; }
done
dd_median=$(printf '%s\n' "${dd_times[@]}" | median)
image_median=$(printf '%s\n' "${image_times[@]}" | median)
printf 'device: %s MiB, %s runs each\n' "$mib" "$runs"
printf 'dd bs=1M:            median %.3f s  (%.0f MB/s)\n' "$dd_median" "$(echo "$mib * 1.048576 / $dd_median" | bc -l)"
printf 'recoverer-cli image: median %.3f s  (%.0f MB/s)\n' "$image_median" "$(echo "$mib * 1.048576 / $image_median" | bc -l)"
printf 'speed of image relative to dd: %.2f\n' "$(echo "$dd_median / $image_median" | bc -l)"
