#!/usr/bin/env bash
# The broad comparison with NASA CEA on the larger set: finer steps of the
# composition and eight chamber pressures in the first 18 families, the
# later ones as committed (about 4800 runs), written by tools/cea_table.py
# --large into a scratch directory and run through the table test, which
# then prints every deviating case and the summary per family instead of
# holding the list of known deviations.
#
#   bench/cea_table.sh [build-dir]     (default: build, Release)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
cmake --build "$build" --target tarvo_tests tarvo stage_run -j4 >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$root/tools/cea_table.py" --large --out "$work" | tail -1
start=$(date +%s.%N)
TARVO_CEA_TABLE_DIR="$work" "$build/tests/tarvo_tests" --gtest_filter='CeaTable.*' --gtest_brief=1 |
  grep -v '^\[' || true
echo "wall $(echo "$(date +%s.%N) - $start" | bc) s"
