#!/usr/bin/env bash
# Builds tests with clang under ThreadSanitizer and under AddressSanitizer with
# UndefinedBehaviorSanitizer, runs them, and runs the fuzzers briefly; any report
# fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
export ASAN_OPTIONS="halt_on_error=1 detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
# Leaks of third-party libraries the tests use but the programs do not.
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp"

run() {
  local dir="$1" sanitizers="$2" fuzz="$3"
  CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja \
    -DBRINDLE_SANITIZE="$sanitizers" -DBRINDLE_BUILD_BENCH=OFF -DBRINDLE_FUZZ="$fuzz" \
    -DCMAKE_CXX_FLAGS="-fno-sanitize-recover=undefined" >/dev/null
  cmake --build "$dir" --target core_tests
  echo "== core_tests under $sanitizers"
  "$dir/tests/core/core_tests" --gtest_brief=1
}

run build-tsan thread OFF
run build-asan address,undefined ON

# The persistence tests read hostile containers and XML; cheap enough to run under ASan too.
cmake --build build-asan --target persistence_tests
echo "== persistence_tests under address,undefined"
build-asan/tests/core/persistence_tests --gtest_brief=1

# The recovery threads, their engine and the main loop under ThreadSanitizer.
cmake --build build-tsan --target recovery_engine_tests
echo "== recovery_engine_tests under thread"
build-tsan/tests/recovery/engine/recovery_engine_tests --gtest_brief=1

# Everything that parses card data under ASan and UBSan.
for tests in recovery/disk/recovery_disk_tests recovery/formats/recovery_formats_tests \
             recovery/engine/recovery_engine_tests; do
  cmake --build build-asan --target "$(basename "$tests")"
  echo "== $(basename "$tests") under address,undefined"
  "build-asan/tests/$tests" --gtest_brief=1
done

# Language packs (hostile packs under ASan and UBSan, lookups from a second
# thread under TSan), the wizard's page states, and the uninstall items, log
# reader and engine, which act on real files.
for target in language_tests core_wizard_tests uninstall_tests; do
  cmake --build build-asan --target "$target"
done
cmake --build build-asan --target app_service_helper xui-maker
cmake --build build-tsan --target language_tests
echo "== language_tests under address,undefined"
build-asan/tests/core/language_tests --gtest_brief=1
echo "== language_tests under thread"
build-tsan/tests/core/language_tests --gtest_brief=1
echo "== core_wizard_tests under address,undefined"
build-asan/tests/core/wizard/core_wizard_tests --gtest_brief=1
echo "== uninstall_tests under address,undefined"
build-asan/tests/uninstall/uninstall_tests --gtest_brief=1

# Short fuzzing runs of the container, object XML, language pack and uninstall
# log readers, from the seeds in the repository; what a run adds stays in the
# build folder.
while read -r fuzzer binary seeds; do
  cmake --build build-asan --target "$fuzzer"
  echo "== $fuzzer for 30 s"
  corpus="build-asan/corpus/$fuzzer"
  mkdir -p "$corpus"
  cp -n "$seeds"/* "$corpus"/ 2>/dev/null || true
  "build-asan/$binary" -max_total_time=30 -seed=1 "$corpus" 2>&1 | tail -n 2
done <<'LIST'
container_fuzz tests/core/container_fuzz tests/core/persistence/fuzz_corpus/container_fuzz
object_xml_fuzz tests/core/object_xml_fuzz tests/core/persistence/fuzz_corpus/object_xml_fuzz
language_fuzz tests/core/language_fuzz tests/core/language/fuzz_corpus/language_fuzz
xui_fuzz tests/uninstall/xui_fuzz tests/uninstall/fuzz_corpus/xui_fuzz
LIST

# Every parser of card data, briefly, from the seeds in the repository (inputs
# that crashed once are among them, so they run first).
for fuzzer in fat_scan_fuzz exfat_scan_fuzz jpeg_fuzz tiff_fuzz quicktime_fuzz iso_media_fuzz avi_fuzz mrw_fuzz \
              raf_mts_fuzz image_trailer_fuzz deep_scan_fuzz; do
  cmake --build build-asan --target "$fuzzer"
  corpus="build-asan/corpus/$fuzzer"
  mkdir -p "$corpus"
  cp -n tests/fuzz/corpus/"$fuzzer"/* "$corpus"/ 2>/dev/null || true
  echo "== $fuzzer for 20 s"
  "build-asan/tests/fuzz/$fuzzer" -max_total_time=20 -seed=1 -max_len=65536 -timeout=25 \
    -artifact_prefix="build-asan/$fuzzer-" "$corpus" 2>&1 | tail -n 2
done
