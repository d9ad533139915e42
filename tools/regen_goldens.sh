#!/usr/bin/env bash
# Rewrites the golden files of the tests from what the programs print now.
# Use after a change that was meant to alter the output, then read the diff
# (git diff tests/golden) before committing it. Tests compare through
# runtest::expectGolden (tests/calculator/run_support.h), which writes the
# golden instead of comparing when TARVO_REGEN_GOLDENS=1. The chart images
# have their own target: cmake --build build --target regen_chart_goldens.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" >/dev/null
TARVO_REGEN_GOLDENS=1 build/tests/tarvo_tests --gtest_brief=1 >/dev/null || true
TARVO_REGEN_GOLDENS=1 build/tests/lupra_tests --gtest_brief=1 >/dev/null || true
git status --short tests/golden
