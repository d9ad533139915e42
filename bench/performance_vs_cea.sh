#!/usr/bin/env bash
# Full cases per second of the calculator on the CEA reference set (with and
# without the nozzle table), NASA CEA's rate for the same rocket problems in
# the same run, their ratio, and the callgrind instruction count of one
# AP/Al/HTPB case with the nozzle table.
#
#   bench/performance_vs_cea.sh [build-dir]     (default: build, Release)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
cmake --build "$build" --target bench_performance tarvo stage_run -j4 >/dev/null

echo "machine: $(uname -m), $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
json="$(mktemp)"
work=""
trap 'rm -f "$json"; [ -z "$work" ] || rm -rf "$work"' EXIT
"$build/bench_performance" --benchmark_format=json --benchmark_min_time=2 >"$json"
ours() { python3 -c "import json,sys; d=json.load(open('$json')); print([b['cases/s'] for b in d['benchmarks'] if b['name']=='$1'][0])"; }
plain="$(ours BM_FullCases)"
table="$(ours BM_FullCasesWithNozzleTable)"

cea="$(/usr/bin/python3 "$root/bench/cea_peer.py" --seconds 3)"
echo "$cea"
cea_rate() { echo "$cea" | awk -v k="$1" '$1==k {print $2}'; }
cea_rate_fresh() { echo "$cea" | awk -v k="$1" '$1==k {print $9}'; }
python3 - "$plain" "$table" "$(cea_rate rocket)" "$(cea_rate rocket+nozzle)" "$(cea_rate_fresh rocket)" "$(cea_rate_fresh rocket+nozzle)" <<'PY'
import sys
p, t, c, cn, cf, cnf = map(float, sys.argv[1:])
print("tarvo           %9.1f cases/s (no nozzle table)  %9.1f cases/s (nozzle table)" % (p, t))
print("ratio tarvo/CEA %9.2f (no table, CEA data loaded) %9.2f (table, CEA data loaded)" % (p / c, t / cn))
print("ratio tarvo/CEA %9.2f (no table, CEA data read)   %9.2f (table, CEA data read)" % (p / cf, t / cnf))
PY

# One AP/Al/HTPB case under callgrind: instructions of the whole run.
work="$(mktemp -d)"
cp "$build/run/setup.rix" "$build/run/RIXCODED.DAF" "$build/run/JANNAF.DAT" "$work/"
cat >"$work/INPUT.DAT" <<'IN'
report.txt
AP/AL/HTPB
    3    0    1
1.
298.
.3
00100000
    1  160   84
       1000.        14.7         68.         18.         14.
IN
(cd "$work" && valgrind --tool=callgrind --callgrind-out-file=cg.out "$build/run/tarvo" </dev/null >/dev/null 2>cg.log)
echo "callgrind, one AP/Al/HTPB case with the nozzle table: $(grep -o 'Collected : [0-9]*' "$work/cg.log" | awk '{print $3}') instructions"
