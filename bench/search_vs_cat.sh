#!/usr/bin/env bash
# The signature search of `recoverer-cli info` against `cat` over the same cached
# card image, timed in one run with hyperfine; then the search's peak memory.
#   bench/search_vs_cat.sh [build-dir] [MiB]
set -euo pipefail
build=${1:-build}
mib=${2:-1024}
image=${BRINDLE_BENCH_FILE:-/tmp/brindle-bench-card.bin}
command -v hyperfine >/dev/null || { echo "needs hyperfine (apt-get install hyperfine)" >&2; exit 1; }
BRINDLE_BENCH_FILE=$image BRINDLE_BENCH_MIB=$mib "$build/bench/search_bench" \
  --benchmark_filter=RawRead --benchmark_min_time=0.01 >/dev/null
cat "$image" >/dev/null
hyperfine --warmup 2 --runs 7 \
  "cat $image > /dev/null" \
  "$build/apps/recoverer-cli/recoverer-cli info $image > /dev/null"
/usr/bin/time -f "recoverer-cli info: peak RSS %M KiB" \
  "$build/apps/recoverer-cli/recoverer-cli" info "$image" >/dev/null
