#!/usr/bin/env bash
# A long fuzzing campaign over every parser of card data, one target at a time.
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]
#
# Each target runs until SECONDS_PER_TARGET (default 1800) or RUNS executions
# (default 10^7) have passed. The corpus grows in build-asan/corpus/<target>
# (seeded from tests/fuzz/corpus/<target>); crashes, timeouts and out-of-memory
# inputs land in build-asan/fuzz-artifacts/<target>/. Runs niced, so that the
# machine stays usable. Ends with executions and coverage per target.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-1800}"
shift || true
runs="${RUNS:-10000000}"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(fat_scan_fuzz exfat_scan_fuzz jpeg_fuzz tiff_fuzz quicktime_fuzz iso_media_fuzz avi_fuzz mrw_fuzz image_trailer_fuzz deep_scan_fuzz)
fi

export ASAN_OPTIONS="halt_on_error=1 detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja \
  -DBRINDLE_SANITIZE=address,undefined -DBRINDLE_BUILD_BENCH=OFF -DBRINDLE_FUZZ=ON \
  -DCMAKE_CXX_FLAGS="-fno-sanitize-recover=undefined" >/dev/null
cmake --build build-asan -j2 --target "${targets[@]}"

summary=()
for fuzzer in "${targets[@]}"; do
  corpus="build-asan/corpus/$fuzzer"
  artifacts="build-asan/fuzz-artifacts/$fuzzer"
  log="build-asan/fuzz-$fuzzer.log"
  mkdir -p "$corpus" "$artifacts"
  cp -n tests/fuzz/corpus/"$fuzzer"/* "$corpus"/ 2>/dev/null || true
  echo "== $fuzzer: $seconds s or $runs runs"
  status=0
  nice -n 10 "build-asan/tests/fuzz/$fuzzer" -max_total_time="$seconds" -runs="$runs" -max_len=65536 \
    -timeout=25 -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" >"$log" 2>&1 || status=$?
  last=$(grep -E '^#[0-9]+' "$log" | tail -n 1 || true)
  execs=$(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}' || true)
  summary+=("$fuzzer: exit $status, ${execs:-?} executions; $last")
  tail -n 3 "$log"
done
echo "== summary"
printf '%s\n' "${summary[@]}"
