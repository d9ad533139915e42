#!/usr/bin/env bash
# End-to-end speed and peak memory of the two programs as a user runs them,
# with NASA CEA's rate for the same rocket problems measured in the same run:
#   - tarvo on a case file of 100 full cases (chamber, shifting and frozen
#     expansion to 14.7 psia, no nozzle table) for each propellant of the CEA
#     reference set, chamber pressures spread over 300..1000 psia;
#   - lupra -noscr on a mode 1 sweep of 1000 cases, a mode 2 sweep of
#     100 x 100 cases and the mode 3 pressure sweep (49 cases), each run
#     whole: parameter file, case file, calculator, report reading and GIF.
#
#   bench/end_to_end.sh [--markdown] [build-dir]     (default: build, Release)
#
# Wall times include process start and the reading of the data files, as a
# user sees them. Everything runs in a scratch copy of the data files, so the
# repository and the staged run directory are left as they are.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
markdown=0
build=""
for a in "$@"; do
    case "$a" in
        --markdown) markdown=1 ;;
        -h | --help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) build="$a" ;;
    esac
done
build="${build:-$root/build}"
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target tarvo lupra stage_run -j4 >/dev/null
run="$build/run"
for f in tarvo lupra setup.rix RIXCODED.DAF JANNAF.DAT mode3.par; do
    [ -e "$run/$f" ] || { echo "no $run/$f after the build" >&2; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
data=(setup.rix RIXCODED.DAF JANNAF.DAT)

# A fresh directory holding the data files the calculator opens from its
# working directory.
scratch() {
    mkdir -p "$work/$1"
    for f in "${data[@]}"; do cp "$run/$f" "$work/$1/"; done
    echo "$work/$1"
}

# Runs "$@" in directory $1 with stdin from /dev/null; sets `wall` (s),
# `rss` (peak resident set, KiB, or n/a) and `rc`. GNU time takes the peak
# from the wait status of its child, which on Linux is the largest of the
# child and every descendant it waited for.
measure() {
    local dir="$1"
    shift
    local t0 t1
    rc=0
    t0=$(date +%s.%N)
    if [ -x /usr/bin/time ]; then
        (cd "$dir" && /usr/bin/time -f %M -o "$work/rss" "$@" </dev/null >"$work/out" 2>&1) || rc=$?
        rss=$(tail -n 1 "$work/rss")
    else
        (cd "$dir" && "$@" </dev/null >"$work/out" 2>&1) || rc=$?
        rss=n/a
    fi
    t1=$(date +%s.%N)
    wall=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }')
}

# Results whose performance block was written: one "IMPULSE" heading a case.
computed() { grep -c '^IMPULSE ' "$1" || true; }

# ---- (a) tarvo, 100 full cases per reference propellant --------------------

# Case input for one reference stem: the ingredient codes and weights of its
# reference file, option line all zero (full case, no nozzle table), 100
# chamber pressures from 300 to 1000 psia taken alternately from the low and
# the high end, so no case starts next to the one before it.
write_cases() {
    local stem="$1" out="$2"
    local codes=() weights=()
    while read -r tag code weight _; do
        [ "$tag" = ingredient ] || continue
        codes+=("$code")
        weights+=("$weight")
    done <"$root/tests/reference/${stem}_1000psia.txt"
    {
        echo "report.txt"
        echo "BENCH $stem"
        printf '%5d%5d%5d\n' "${#codes[@]}" 0 100
        echo "1."
        echo "298."
        echo ".3"
        echo "00000000"
        for c in "${codes[@]}"; do printf '%5d' "$c"; done
        echo
        for ((k = 0; k < 100; k++)); do
            local j=$((k % 2 == 0 ? k / 2 : 99 - k / 2))
            printf '%12s%12s' "$(awk -v j="$j" 'BEGIN { printf "%.1f", 300 + 700 * j / 99 }')" "14.7"
            for w in "${weights[@]}"; do
                [[ $w == *.* ]] || w="$w."
                printf '%12s' "$w"
            done
            echo
        done
    } >"$out"
}

stems=(lox_lh2 lox_rp1 n2o4_mmh ap_htpb ap_al_htpb kno3_sucrose nc_ng)
tarvo_dir="$(scratch tarvo)"
tarvo_cases=0
tarvo_wall=0
tarvo_rss=0
for s in "${stems[@]}"; do
    write_cases "$s" "$tarvo_dir/INPUT.DAT"
    rm -f "$tarvo_dir/report.txt"
    measure "$tarvo_dir" "$run/tarvo"
    n=$(computed "$tarvo_dir/report.txt")
    if [ "$rc" -ne 0 ] || [ "$n" -ne 100 ]; then
        echo "tarvo on $s: exit code $rc, $n of 100 cases computed" >&2
        exit 1
    fi
    tarvo_cases=$((tarvo_cases + n))
    tarvo_wall=$(awk -v a="$tarvo_wall" -v b="$wall" 'BEGIN { print a + b }')
    [ "$rss" = n/a ] || [ "$rss" -le "$tarvo_rss" ] || tarvo_rss=$rss
done
[ -x /usr/bin/time ] || tarvo_rss=n/a

# ---- (b) lupra sweeps --------------------------------------------------------

# Mode 1: aluminium 0 to 24.975 % in steps of 0.025, 1000 values. The driver
# counts a range by repeated addition, so the end lies half a step beyond the
# last value wanted: rounding can neither drop it nor add one more.
cat >"$work/mode1.par" <<'PAR'
# Mode 1: aluminium in AP / Al / HTPB at 7 MPa, 1000 values.
1
7.0
160 0 24.9875 0.025
2
1 84
84 16
PAR
# Mode 2: aluminium 10 to 19.9 % (step 0.1) by HTPB 9 to 13.95 % (step
# 0.05), 100 values each; ammonium perchlorate takes the rest.
cat >"$work/mode2.par" <<'PAR'
# Mode 2: aluminium by HTPB, 100 x 100, ammonium perchlorate the rest.
2
7.0
160 10 19.95 0.1
84 9 13.975 0.05
1
1 100
PAR
cp "$run/mode3.par" "$work/mode3.par"

# lupra starts the calculator found next to its own executable, and waits for
# it, so GNU time's peak for lupra is the larger of lupra's and tarvo's. For
# lupra's own peak a copy of lupra gets a stand-in `tarvo` that runs the real
# one as an orphan (double fork) and waits for it by a marker file: nobody in
# lupra's process tree waits for the calculator, so none of its memory is
# counted in lupra's wait status.
mkdir -p "$work/own"
cp "$run/lupra" "$work/own/lupra"
cat >"$work/own/tarvo" <<STAND_IN
#!/usr/bin/env bash
rm -f .tarvo_rc
( ( "$run/tarvo" </dev/null >/dev/null 2>&1; echo \$? >.tarvo_rc ) & )
while [ ! -s .tarvo_rc ]; do sleep 0.005; done
exit "\$(cat .tarvo_rc)"
STAND_IN
chmod +x "$work/own/tarvo"

modes=(1 2 3)
declare -A want=([1]=1000 [2]=10000 [3]=49)
declare -A sweep_wall sweep_rss sweep_own
for m in "${modes[@]}"; do
    for kind in timed own; do
        dir="$(scratch "mode$m-$kind")"
        lupra="$run/lupra"
        [ "$kind" = own ] && lupra="$work/own/lupra"
        measure "$dir" "$lupra" -noscr "-par:$work/mode$m.par" "-gif:$dir/mode$m.gif"
        # The case count the driver wrote: columns 11-15 of the header line
        # (five-column fields, which run together from 10000 cases on).
        n=$(sed -n 3p "$dir/input.dat" | cut -c11-15 | tr -d ' ')
        got=$(computed "$dir/print.txt")
        if [ "$rc" -ne 0 ] || [ ! -s "$dir/mode$m.gif" ] || [ "$n" != "${want[$m]}" ] || [ "$got" != "$n" ]; then
            echo "lupra mode $m ($kind): exit code $rc, $n cases written (${want[$m]} wanted), $got computed" >&2
            sed 's/^/  /' "$work/out" >&2
            exit 1
        fi
        if [ "$kind" = timed ]; then
            sweep_wall[$m]=$wall
            sweep_rss[$m]=$rss
        else
            sweep_own[$m]=$rss
        fi
    done
done

# ---- (c) NASA CEA on the same rocket problems --------------------------------

cea_loaded=n/a
cea_fresh=n/a
cea_note="rocketcea not importable by /usr/bin/python3"
if /usr/bin/python3 -c 'import rocketcea' 2>/dev/null; then
    if cea="$(/usr/bin/python3 "$root/bench/cea_peer.py" --seconds 3 2>&1)"; then
        # "rocket  <rate> cases/s (data read once per propellant)  <rate> cases/s (data read per case)"
        cea_loaded=$(echo "$cea" | awk '$1 == "rocket" { print $2 }')
        cea_fresh=$(echo "$cea" | awk '$1 == "rocket" { print $9 }')
        cea_note="$(echo "$cea" | head -n 1)"
        [ -n "$cea_loaded" ] || { cea_loaded=n/a; cea_fresh=n/a; cea_note="no rocket line from cea_peer.py"; }
    else
        cea_note="cea_peer.py failed: $(echo "$cea" | tail -n 1)"
    fi
fi

# ---- report ------------------------------------------------------------------

rate() { awk -v n="$1" -v t="$2" 'BEGIN { printf "%.0f", n / t }'; }
ratio() {
    if [ "$2" = n/a ]; then echo n/a; else awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; fi
}
secs() { awk -v t="$1" 'BEGIN { printf "%.3f", t }'; }

rows=()
# label | cases | wall | cases/s | peak memory | ratio (CEA loaded) | ratio (CEA read per case)
r=$(rate "$tarvo_cases" "$tarvo_wall")
rows+=("tarvo, 7 propellants x 100 cases|$tarvo_cases|$(secs "$tarvo_wall")|$r|tarvo $tarvo_rss|$(ratio "$r" "$cea_loaded")|$(ratio "$r" "$cea_fresh")")
declare -A label=([1]="lupra mode 1, 1000 cases" [2]="lupra mode 2, 100 x 100 cases" [3]="lupra mode 3, 49 pressures")
for m in "${modes[@]}"; do
    r=$(rate "${want[$m]}" "${sweep_wall[$m]}")
    rows+=("${label[$m]}|${want[$m]}|$(secs "${sweep_wall[$m]}")|$r|lupra ${sweep_own[$m]}, with tarvo ${sweep_rss[$m]}|$(ratio "$r" "$cea_loaded")|$(ratio "$r" "$cea_fresh")")
done

echo "machine: $(uname -m), $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
echo "CEA: $cea_note"
echo "CEA rocket (shifting + frozen, two CEA problems a case): $cea_loaded cases/s with its data loaded, $cea_fresh cases/s reading its data per case"
echo
printf '%-32s %6s %8s %8s  %-30s %8s %8s\n' "run" "cases" "wall s" "cases/s" "max RSS KiB" "/CEA" "/CEA"
printf '%-32s %6s %8s %8s  %-30s %8s %8s\n' "" "" "" "" "" "loaded" "read"
for row in "${rows[@]}"; do
    IFS='|' read -r l n t c m q f <<<"$row"
    printf '%-32s %6s %8s %8s  %-30s %8s %8s\n' "$l" "$n" "$t" "$c" "$m" "$q" "$f"
done
echo
echo "max RSS: tarvo's is the largest of its seven runs; \"lupra\" is lupra's own (calculator not waited"
echo "for in its process tree), \"with tarvo\" is what GNU time reports for lupra as shipped: the larger of"
echo "lupra and the tarvo it waits for. /CEA: cases per second over CEA's rocket rate with its data"
echo "loaded once per propellant, and with its data read for every case."

if [ "$markdown" -eq 1 ]; then
    echo
    echo "| Run | Cases | Wall (s) | Cases/s | Max RSS (KiB) | Ratio to CEA rocket, data loaded | Ratio to CEA rocket, data read per case |"
    echo "|---|---:|---:|---:|---|---:|---:|"
    for row in "${rows[@]}"; do
        IFS='|' read -r l n t c m q f <<<"$row"
        echo "| $l | $n | $t | $c | $m | $q | $f |"
    done
    echo "| NASA CEA rocket (rocketcea), same run | | | $cea_loaded data loaded, $cea_fresh data read per case | | | |"
fi
