#!/usr/bin/env bash
# Builds the Debian package in Release mode into dist/.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DBRINDLE_BUILD_TESTS=OFF -DBRINDLE_BUILD_BENCH=OFF >/dev/null
cmake --build build-release
rm -f dist/brindle-recovery_*.deb
(cd build-release && cpack -G DEB >/dev/null)
ls dist/brindle-recovery_*.deb
