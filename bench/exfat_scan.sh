#!/usr/bin/env bash
# The exFAT scan (both phases) over a sparse 32 GiB exFAT card with 50,000 entries:
# time against reading the card with cat, and the scan's peak memory.
#   bench/exfat_scan.sh [build-dir]
set -euo pipefail
build=${1:-build}
card=${BRINDLE_EXFAT_CARD:-/tmp/brindle-exfat-32g.bin}
"$build/bench/exfat_scan_bench" make "$card" 32 50000
command -v hyperfine >/dev/null || { echo "needs hyperfine (apt-get install hyperfine)" >&2; exit 1; }
hyperfine --warmup 1 --runs 3 "cat $card > /dev/null" "$build/bench/exfat_scan_bench scan $card"
/usr/bin/time -f "exfat scan: peak RSS %M KiB" "$build/bench/exfat_scan_bench" scan "$card"
