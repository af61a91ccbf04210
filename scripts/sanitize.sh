#!/usr/bin/env bash
# Builds the core tests with clang under ThreadSanitizer and under AddressSanitizer with
# UndefinedBehaviorSanitizer, and runs them; any report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
export ASAN_OPTIONS="halt_on_error=1 detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

run() {
  local dir="$1" sanitizers="$2"
  CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja \
    -DBRINDLE_SANITIZE="$sanitizers" -DBRINDLE_BUILD_BENCH=OFF \
    -DCMAKE_CXX_FLAGS="-fno-sanitize-recover=undefined" >/dev/null
  cmake --build "$dir" --target core_tests
  echo "== core_tests under $sanitizers"
  "$dir/tests/core/core_tests" --gtest_brief=1
}

run build-tsan thread
run build-asan address,undefined

# The persistence tests read hostile containers and XML; cheap enough to run under ASan too.
cmake --build build-asan --target persistence_tests
echo "== persistence_tests under address,undefined"
build-asan/tests/core/persistence_tests --gtest_brief=1
