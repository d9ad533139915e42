#!/usr/bin/python3
"""Speed of NASA CEA on the reference propellants, for comparison figures.

    /usr/bin/python3 bench/cea_peer.py [--seconds S]

Times CEA (Debian's rocketcea, calling the Fortran directly, so none of
rocketcea's result caching applies) on the propellants and chamber pressures
of tools/cea_reference.py:
  - chamber: the equilibrium at the propellant's enthalpy (an hp problem);
  - rocket: chamber, throat and exit at the exit pressure, shifting and
    frozen, in one CEA rocket problem (`rocket equilibrium frozen nfz=1`:
    one chamber, both expansions, as one calculator case computes them);
  - rocket+nozzle: the same problem with area ratios 2, 5, 10, 40, 100
    added (what a case with the nozzle table computes).
Each kind is timed twice: with CEA reading its thermo.lib once (as a program
that keeps its data loaded) and with a fresh read for every case (as a new
CEA process would). Prints cases per second.
"""

import argparse
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tools"))
import cea_reference as ref  # noqa: E402


def decks(recs, atw):
    supar = ",".join("%g" % e for e in ref.AREA_RATIOS)
    out = {"chamber": [], "rocket": [], "rocket+nozzle": []}
    for _, _, parts in ref.PROPELLANTS:
        ingredients = [(ref.find_code(recs, n), w) for n, w in parts]
        cards = ["reac"] + ref.reactant_cards(recs, ingredients, atw)
        for pc in ref.CHAMBER_PSIA:
            pi_p = pc / ref.EXIT_PSIA
            out["chamber"].append([cards + ["prob case=hp hp p,psia=%g" % pc, "end"]])
            # One rocket problem computes both expansions from one chamber
            # (frozen at the chamber, nfz=1), as one calculator case does.
            both = cards + ["prob case=ef rocket equilibrium frozen nfz=1 p,psia=%g pi/p=%.6f" % (pc, pi_p), "end"]
            nz = cards + ["prob case=nz rocket equilibrium frozen nfz=1 p,psia=%g pi/p=%.6f supar=%s"
                          % (pc, pi_p, supar), "end"]
            out["rocket"].append([both])
            out["rocket+nozzle"].append([nz])
    return out


def run_quiet(cea, deck, read_data):
    n = 0
    for n, line in enumerate(deck, 1):
        ref.cea_obj.set_py_cea_line(n, line)
    for k in range(n + 1, cea.max_lines + 1):
        ref.cea_obj.set_py_cea_line(k, "   ")
    cea.max_lines = max(cea.max_lines, n)
    ref.cea_obj.py_cea.py_cea(cea.dir + os.sep + " ", "f.inp ", 0, read_data)


def rate(cea, cases, read_each, seconds, repeats=20):
    """Cases per second. With read_each, CEA reads thermo.lib and the
    reactants for every case; otherwise once per propellant, after which the
    propellant's cases are repeated `repeats` times (CEA keeps the reactants
    of the last read, so a new propellant always needs a read)."""
    per_prop = len(ref.CHAMBER_PSIA)
    groups = [cases[k:k + per_prop] for k in range(0, len(cases), per_prop)]
    done = 0
    t0 = time.perf_counter()
    while time.perf_counter() - t0 < seconds:
        for group in groups:
            first = True
            for _ in range(1 if read_each else repeats):
                for case in group:
                    for deck in case:
                        run_quiet(cea, deck, 1 if (read_each or first) else 0)
                        first = False
                    done += 1
    return done / (time.perf_counter() - t0)


def check(cea, cases):
    """The repeated cases give the same chamber temperature as fresh ones."""
    for read_each in (True, False):
        got = []
        per_prop = len(ref.CHAMBER_PSIA)
        for k in range(0, len(cases), per_prop):
            first = True
            for _ in range(1 if read_each else 2):
                for case in cases[k:k + per_prop]:
                    run_quiet(cea, case[0], 1 if (read_each or first) else 0)
                    first = False
                    got.append(round(float(ref.cea_obj.py_cea.prtout.ttt[0]), 3))
        if read_each:
            want = got
        elif got != [t for k in range(0, len(want), per_prop)
                          for t in want[k:k + per_prop] * 2]:
            ref.fail("CEA gave different results when its data stayed loaded")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap.add_argument("--database", default=os.path.join(root, "data", "RIXCODED.DAF"))
    ap.add_argument("--seconds", type=float, default=3.0, help="time per measurement")
    args = ap.parse_args()
    recs = ref.read_database(args.database)
    atw = ref.cea_atomic_weights()
    cea = ref.Cea()
    try:
        print("NASA CEA via rocketcea %s, %d propellant cases (%s)"
              % (ref.rocketcea.__version__, len(ref.PROPELLANTS) * len(ref.CHAMBER_PSIA), os.uname().machine))
        for kind, cases in decks(recs, atw).items():
            check(cea, cases)
            loaded = rate(cea, cases, False, args.seconds)
            fresh = rate(cea, cases, True, args.seconds)
            print("%-14s %9.1f cases/s (data read once per propellant)  %7.1f cases/s (data read per case)" % (kind, loaded, fresh))
    finally:
        cea.close()


if __name__ == "__main__":
    main()
