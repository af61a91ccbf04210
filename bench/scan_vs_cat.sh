#!/usr/bin/env bash
# End-to-end `recoverer-cli scan --restore` against `cat` over the same cached
# 1 GiB card images (200 camera-sized JPEGs, and none), in one hyperfine run,
# then the scans' peak memory.
#   bench/scan_vs_cat.sh [build-dir]
set -euo pipefail
build=${1:-build}
dir=${BRINDLE_BENCH_DIR:-/tmp/brindle-scan-bench}
command -v hyperfine >/dev/null || { echo "needs hyperfine (apt-get install hyperfine)" >&2; exit 1; }
mkdir -p "$dir"
[ -f "$dir/photos.bin" ] || "$build/bench/make_scan_card" "$dir/photos.bin" 200
[ -f "$dir/empty.bin" ] || "$build/bench/make_scan_card" "$dir/empty.bin" 0
cli="$build/apps/recoverer-cli/recoverer-cli"
cat "$dir/photos.bin" "$dir/empty.bin" >/dev/null
hyperfine --warmup 1 --runs 5 \
  --prepare "rm -rf $dir/restored" \
  "cat $dir/photos.bin > /dev/null" \
  "$cli scan $dir/photos.bin --quiet --restore $dir/restored > /dev/null" \
  "cat $dir/empty.bin > /dev/null" \
  "$cli scan $dir/empty.bin --quiet > /dev/null"
rm -rf "$dir/restored"
/usr/bin/time -f "scan --restore, 200 photos: peak RSS %M KiB" "$cli" scan "$dir/photos.bin" --quiet --restore "$dir/restored" >/dev/null
/usr/bin/time -f "scan, no files: peak RSS %M KiB" "$cli" scan "$dir/empty.bin" --quiet >/dev/null
rm -rf "$dir/restored"
