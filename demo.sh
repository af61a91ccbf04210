#!/usr/bin/env bash
# Installs what is missing, builds the programs, makes the demo card image and
# shows what the recovery engine sees on it.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target recoverer-cli make-demo-card
mkdir -p demo
./build/tools/make-demo-card demo/card.bin
./build/apps/recoverer-cli/recoverer-cli info demo/card.bin
