#!/usr/bin/env bash
# Builds everything and runs the main job: lupra's bundled sweep lupra.par in
# the run directory build/run (chart in build/run/lupra.gif, the calculator's
# report in build/run/print.txt). The tests and benchmarks are not built here
# (scripts/test-all.sh builds them), so their packages are not installed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh build
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTARVO_BUILD_TESTS=OFF -DTARVO_BUILD_BENCH=OFF
cmake --build build -j"$(nproc)"
cd build/run
./lupra -noscr </dev/null
echo "Chart written to build/run/lupra.gif"
