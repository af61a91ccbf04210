#!/usr/bin/env bash
# Installs what is missing, builds the programs, makes the demo card image and
# recovers everything on it into ./recovered-demo.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target recoverer-cli make-demo-card
mkdir -p demo
rm -rf recovered-demo
./build/tools/make-demo-card demo/card.bin
./build/apps/recoverer-cli/recoverer-cli scan demo/card.bin --restore recovered-demo
