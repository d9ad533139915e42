#!/usr/bin/env bash
# Runs a fixed corpus of cases with two builds' tarvo and lupra and compares
# every file they write, byte for byte, with the dates and clock times masked.
# A change meant only to make the programs faster must leave all of it
# identical.
#
#   bench/report_corpus.sh [--save DIR] OLD NEW
#
# OLD and NEW are build directories (each with its staged run directory
# <build>/run holding tarvo, lupra and the data files), or directories saved
# by an earlier --save, which hold the masked output of a build. --save DIR
# keeps NEW's masked output in DIR for later comparisons.
#
# The corpus:
#   - the seven reference propellants at 1000 and 300 psia, without and with
#     the boost velocities and nozzle table (option digit 3);
#   - every example case file, and every example sweep through lupra;
#   - an O/F sweep of LOX/LH2 (tarvo, nozzle table) and of LOX/RP-1 (lupra
#     mode 1);
#   - the aluminium sweeps of AP / Al / HTPB: the bundled lupra.par and a
#     mode 1 sweep of 1000 cases;
#   - mode 2 sweeps of 10 x 10 and 100 x 100 cases.
# Every program's console output and exit status are compared as well, and
# the charts. Each build runs with its own data files.
#
# Exit status: 0 when everything is identical, 1 when anything differs (the
# differing files are listed with their first differing lines), 2 on a usage
# or set-up error.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
save=""
args=()
while [ $# -gt 0 ]; do
    case "$1" in
        --save) save="$2"; shift 2 ;;
        -h | --help) sed -n '2,26p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) args+=("$1"); shift ;;
    esac
done
if [ ${#args[@]} -ne 2 ]; then
    echo "usage: bench/report_corpus.sh [--save DIR] OLD NEW" >&2
    exit 2
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# ---- the corpus's inputs, written once for both builds -----------------------

inputs="$work/inputs"
mkdir -p "$inputs/tarvo" "$inputs/lupra"

# Codes and weights of a reference propellant, as "code weight" lines.
ingredients() {
    awk '$1 == "ingredient" { print $2, $3 }' "$root/tests/reference/${1}_1000psia.txt"
}

# A weight as a case-line number: with a decimal point, or it would be read
# with six implied decimals.
weight() { [[ $1 == *.* ]] && echo "$1" || echo "$1."; }

for stem in lox_lh2 lox_rp1 n2o4_mmh ap_htpb ap_al_htpb kno3_sucrose nc_ng; do
    for variant in plain nozzle; do
        options=00000000
        [ "$variant" = nozzle ] && options=00100000
        mapfile -t parts < <(ingredients "$stem")
        {
            echo "report.txt"
            echo "REF $stem"
            printf '%5d%5d%5d\n' "${#parts[@]}" 0 2
            echo "1."
            echo "298."
            echo ".3"
            echo "$options"
            for p in "${parts[@]}"; do printf '%5d' "${p%% *}"; done
            echo
            for pc in 1000. 300.; do
                printf '%12s%12s' "$pc" 14.7
                for p in "${parts[@]}"; do printf '%12s' "$(weight "${p#* }")"; done
                echo
            done
        } >"$inputs/tarvo/ref_${stem}_$variant.dat"
    done
done

for f in "$root"/examples/*.dat "$root"/examples/INPUT.DAT; do
    cp "$f" "$inputs/tarvo/example_$(basename "$f" | tr 'A-Z' 'a-z' | sed 's/\.dat$//').dat"
done

# LOX/LH2 from O/F 2 to 10 in steps of 0.1, 1000 psia, with the nozzle table.
{
    echo "report.txt"
    echo "LOX/LH2 O/F SWEEP"
    printf '%5d%5d%5d\n' 2 0 81
    echo "1."
    echo "298."
    echo ".3"
    echo "00100000"
    printf '%5d%5d\n' 16 50
    for ((k = 0; k < 81; k++)); do
        printf '%12s%12s%12s%12s\n' 1000. 14.7 "$(awk -v k="$k" 'BEGIN { printf "%.1f", 2 + k / 10 }')" 1.
    done
} >"$inputs/tarvo/lox_lh2_of_sweep.dat"

for f in "$root"/examples/*.par; do
    cp "$f" "$inputs/lupra/example_$(basename "$f")"
done
cp "$root/data/lupra.par" "$inputs/lupra/bundled_lupra.par"
# LOX/RP-1: oxygen 55 to 85 % in steps of 0.5, RP-1 the rest (O/F 1.2 to 5.7).
cat >"$inputs/lupra/lox_rp1_of_sweep.par" <<'PAR'
1
7.0
16 55 85.25 0.5
1
51 100
PAR
# Aluminium 0 to 24.975 % in steps of 0.025 (1000 values); the range ends
# half a step beyond the last value, so rounding can neither drop nor add one.
cat >"$inputs/lupra/aluminium_1000.par" <<'PAR'
1
7.0
160 0 24.9875 0.025
2
1 84
84 16
PAR
cat >"$inputs/lupra/mode2_10x10.par" <<'PAR'
2
7.0
160 10 19.5 1
84 9 13.75 0.5
1
1 100
PAR
cat >"$inputs/lupra/mode2_100x100.par" <<'PAR'
2
7.0
160 10 19.95 0.1
84 9 13.975 0.05
1
1 100
PAR

# ---- running one build --------------------------------------------------------

# Dates ("23 Dec 2026") and clock times ("5:37:14.98 pm", " 5: 7: 4. 0 pm")
# as the programs print them.
mask() {
    sed -E -e 's/[ 0-9][0-9] [A-Z][a-z]{2} [0-9]{4}/DD MMM YYYY/g' \
        -e 's/[ 0-9][0-9]:[ 0-9][0-9]:[ 0-9][0-9]\.[ 0-9][0-9] [ap]m/HH:MM:SS.SS xm/g' "$1"
}

# Copies what a run left in $1 (besides its inputs) to $2, masked; binary
# files (the charts) as they are.
collect() {
    local dir="$1" out="$2" f
    mkdir -p "$out"
    for f in "$dir"/*; do
        local b
        b="$(basename "$f")"
        case "$b" in setup.rix | RIXCODED.DAF | JANNAF.DAT | tarvo | lupra) continue ;; esac
        if grep -qI . "$f" 2>/dev/null || [ ! -s "$f" ]; then
            mask "$f" >"$out/$b"
        else
            cp "$f" "$out/$b"
        fi
    done
}

run_build() {
    local build="$1" out="$2" run f name dir
    run="$build/run"
    for f in tarvo lupra setup.rix RIXCODED.DAF JANNAF.DAT; do
        [ -e "$run/$f" ] || { echo "no $run/$f" >&2; return 2; }
    done
    mkdir -p "$out"
    for f in "$inputs"/tarvo/*.dat; do
        name="$(basename "$f" .dat)"
        dir="$work/run-$(basename "$out")/$name"
        mkdir -p "$dir"
        cp "$run/setup.rix" "$run/RIXCODED.DAF" "$run/JANNAF.DAT" "$dir/"
        cp "$f" "$dir/INPUT.DAT"
        local rc=0
        (cd "$dir" && "$run/tarvo" </dev/null >console.out 2>console.err) || rc=$?
        echo "$rc" >"$dir/exit_status"
        rm "$dir/INPUT.DAT"
        collect "$dir" "$out/$name"
    done
    for f in "$inputs"/lupra/*.par; do
        name="$(basename "$f" .par)"
        dir="$work/run-$(basename "$out")/$name"
        mkdir -p "$dir"
        cp "$run/setup.rix" "$run/RIXCODED.DAF" "$run/JANNAF.DAT" "$dir/"
        # lupra starts the tarvo next to its own executable.
        cp "$run/tarvo" "$run/lupra" "$dir/"
        cp "$f" "$dir/sweep.par"
        local rc=0
        (cd "$dir" && ./lupra -noscr -par:sweep.par -gif:chart.gif </dev/null >console.out 2>console.err) || rc=$?
        echo "$rc" >"$dir/exit_status"
        rm "$dir/sweep.par"
        collect "$dir" "$out/$name"
    done
    touch "$out/CORPUS"
}

# A saved corpus is used as it is; a build directory is run.
prepare() {
    local src="$1" out="$2"
    if [ -f "$src/CORPUS" ]; then
        cp -r "$src" "$out"
    elif [ -d "$src/run" ]; then
        run_build "$(cd "$src" && pwd)" "$out"
    else
        echo "$src is neither a build directory (no run/) nor a saved corpus" >&2
        return 2
    fi
}

prepare "${args[0]}" "$work/old" &
old_pid=$!
prepare "${args[1]}" "$work/new" &
new_pid=$!
wait "$old_pid" || exit 2
wait "$new_pid" || exit 2

if [ -n "$save" ]; then
    rm -rf "$save"
    cp -r "$work/new" "$save"
fi

# ---- comparison ---------------------------------------------------------------

files=0
differ=0
while IFS= read -r rel; do
    files=$((files + 1))
    if [ ! -e "$work/new/$rel" ]; then
        echo "missing in NEW: $rel"
        differ=$((differ + 1))
    elif ! cmp -s "$work/old/$rel" "$work/new/$rel"; then
        echo "differs: $rel"
        if grep -qI . "$work/old/$rel"; then
            { diff "$work/old/$rel" "$work/new/$rel" || true; } | head -n 8 | sed 's/^/    /'
        fi
        differ=$((differ + 1))
    fi
done < <(cd "$work/old" && find . -type f ! -name CORPUS | sed 's|^\./||' | sort)
while IFS= read -r rel; do
    [ -e "$work/old/$rel" ] || { echo "only in NEW: $rel"; differ=$((differ + 1)); }
done < <(cd "$work/new" && find . -type f ! -name CORPUS | sed 's|^\./||' | sort)

cases=$(find "$work/new" -name '*.txt' -exec cat {} + | grep -c '^ Case' || true)
if [ "$differ" -eq 0 ]; then
    echo "corpus identical: $files files, $cases case headings"
    exit 0
fi
echo "corpus differs: $differ of $files files"
exit 1
