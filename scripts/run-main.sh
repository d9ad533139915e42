#!/usr/bin/env bash
# Builds everything and runs the main job: tarvo on the bundled example case
# file in the run directory build/run (report in build/run/example.txt).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"
cd build/run
./tarvo </dev/null
echo "Report written to build/run/example.txt"
