#!/usr/bin/env bash
# The FAT scan (both phases) over a sparse 32 GiB FAT32 card with 50,000 long-named entries:
# time against reading the card with cat, and the scan's peak memory.
#   bench/fat_scan.sh [build-dir]
set -euo pipefail
build=${1:-build}
card=${BRINDLE_FAT_CARD:-/tmp/brindle-fat-32g.bin}
"$build/bench/fat_scan_bench" make "$card" 32 50000
command -v hyperfine >/dev/null || { echo "needs hyperfine (apt-get install hyperfine)" >&2; exit 1; }
hyperfine --warmup 1 --runs 3 "cat $card > /dev/null" "$build/bench/fat_scan_bench scan $card"
/usr/bin/time -f "fat scan: peak RSS %M KiB" "$build/bench/fat_scan_bench" scan "$card"
