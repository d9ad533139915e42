#!/usr/bin/env bash
# Builds everything twice (Release, and Debug with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test in both builds; then the
# calculator once more with ThreadSanitizer, whose tests run the expansion
# threads; then runs the fuzz targets (the readers', and whole runs of
# generated case files) side by side for a bounded time (FUZZ_SECONDS,
# default 60; 0 skips the fuzzing).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh test
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTARVO_BUILD_TESTS=ON -DTARVO_BUILD_BENCH=ON
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs")
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTARVO_SANITIZE=ON -DTARVO_BUILD_TESTS=ON -DTARVO_BUILD_BENCH=OFF
cmake --build build-asan -j"$jobs"
(cd build-asan && ctest --output-on-failure -j"$jobs")
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVO_TSAN=ON -DTARVO_BUILD_TESTS=ON \
  -DTARVO_BUILD_BENCH=OFF -DTARVO_WITH_LUPRA=OFF
cmake --build build-tsan -j"$jobs"
(cd build-tsan && TSAN_OPTIONS="halt_on_error=1${TSAN_OPTIONS:+:$TSAN_OPTIONS}" ctest --output-on-failure -j"$jobs")
if [ "${FUZZ_SECONDS:-60}" != 0 ]; then
  FUZZ_SECONDS="${FUZZ_SECONDS:-60}" bash scripts/fuzz.sh
fi
