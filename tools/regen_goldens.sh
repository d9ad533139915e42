#!/usr/bin/env bash
# Rewrites the golden files of the tests from what the programs print now.
# Use after a change that was meant to alter the output, then read the diff
# (git diff tests/golden) before committing it.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" >/dev/null
TARVO_REGEN_GOLDENS=1 build/tests/tarvo_tests --gtest_filter='CaseReaderGolden*:*ExampleReport.*'
git status --short tests/golden
