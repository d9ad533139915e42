#!/usr/bin/env bash
# Chamber-only speed of tarvo on the propellants of the CEA reference set, and
# NASA CEA's speed on the same chamber problems in the same run, as a ratio;
# then the instruction count of one AP/Al/HTPB chamber case under callgrind.
#
#   bench/chamber.sh [build-dir] [repeats]
#
# Each propellant gets its own run (its own header: the ingredient count is
# fixed per header); a run holds the propellant's two chamber pressures
# `repeats` times (default 50), so the process start and the data reading are
# spread over many cases, as CEA's "data read once per propellant" figure is.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
repeats="${2:-50}"
run="$build/run"
[ -x "$run/tarvo" ] || { echo "no $run/tarvo: build first" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$run/setup.rix" "$run/RIXCODED.DAF" "$run/JANNAF.DAT" "$work/"

# Case input for one reference stem: chamber only (option digit 1), pressures
# in psi; `$2` case lines per pressure.
write_case() {
    local stem="$1" reps="$2" out="$3"
    local ref="$root/tests/reference/${stem}_1000psia.txt"
    local codes=() weights=()
    while read -r tag code weight _; do
        [ "$tag" = ingredient ] || continue
        codes+=("$code")
        weights+=("$weight")
    done <"$ref"
    local n=${#codes[@]}
    {
        echo "report.txt"
        echo "BENCH $stem"
        printf '%5d%5d%5d\n' "$n" 0 $((2 * reps))
        echo "1."
        echo "298."
        echo ".3"
        echo "10000000"
        for c in "${codes[@]}"; do printf '%5d' "$c"; done
        echo
        for ((r = 0; r < reps; r++)); do
            for pc in 1000. 300.; do
                printf '%12s%12s' "$pc" "14.7"
                for w in "${weights[@]}"; do
                    [[ $w == *.* ]] || w="$w."
                    printf '%12s' "$w"
                done
                echo
            done
        done
    } >"$out"
}

stems=(lox_lh2 lox_rp1 n2o4_mmh ap_htpb ap_al_htpb kno3_sucrose nc_ng)
for s in "${stems[@]}"; do write_case "$s" "$repeats" "$work/$s.dat"; done

cases=0
start=$(date +%s.%N)
for s in "${stems[@]}"; do
    cp "$work/$s.dat" "$work/INPUT.DAT"
    (cd "$work" && "$run/tarvo" </dev/null >/dev/null)
    cases=$((cases + 2 * repeats))
done
end=$(date +%s.%N)
tarvo_rate=$(python3 -c "print('%.1f' % ($cases / ($end - $start)))")
echo "machine: $(uname -m), $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "tarvo chamber-only: $cases cases in $(python3 -c "print('%.3f' % ($end - $start))") s = $tarvo_rate cases/s"

if /usr/bin/python3 -c 'import rocketcea' 2>/dev/null; then
    cea_line=$(/usr/bin/python3 "$root/bench/cea_peer.py" --seconds 2 | grep '^chamber ')
    cea_rate=$(echo "$cea_line" | awk '{print $2}')
    echo "CEA chamber (hp):   $cea_rate cases/s (data read once per propellant)"
    echo "ratio tarvo / CEA:  $(python3 -c "print('%.2f' % ($tarvo_rate / $cea_rate))")"
else
    echo "rocketcea not installed: no CEA figure"
fi

if command -v valgrind >/dev/null; then
    write_case ap_al_htpb 1 "$work/one.dat"
    # One case only: the first chamber pressure.
    head -n 9 "$work/one.dat" | sed '3s/.*/    3    0    1/' >"$work/INPUT.DAT"
    (cd "$work" && valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" "$run/tarvo" </dev/null \
        >/dev/null 2>"$work/cg.err")
    echo "callgrind, one AP/Al/HTPB chamber case at 1000 psia (whole run): $(grep -o 'Collected : [0-9]*' "$work/cg.err" | awk '{print $3}') instructions"
fi
