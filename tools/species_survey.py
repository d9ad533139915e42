#!/usr/bin/python3
"""Which NASA products the propellants of the CEA table form (tools/species_survey.txt).

Runs NASA CEA (through Debian's rocketcea package, with every product of its
thermo.lib) over every composition of every family of tools/cea_table.py at
chamber pressures of 1, 10, 100, 1000 and 10000 psia, each expanded with
shifting equilibrium through the throat to exits down to 0.01 psia, and
writes each species whose mole fraction exceeds 1e-4 at one of these states
or more, with its largest mole fraction and the case and state where it has
it. The species builder (tools/prune_rules.cpp) leaves a product of its
pruned classes out only when this list does not name it.

    /usr/bin/python3 tools/species_survey.py [--out FILE]
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cea_reference as ref  # noqa: E402
import cea_table as table  # noqa: E402

PRESSURES = [1.0, 10.0, 100.0, 1000.0, 10000.0]
LOWEST_EXIT = 0.01
LIMIT = 1e-4


def exits(pc):
    """Exit pressures of one chamber: a tenth of it, 14.7 psia, then each
    decade down to 0.01 psia: at most five, with the chamber and the throat
    the seven columns of one CEA table."""
    out = []
    for pe in [pc / 10.0, 14.7, 1.0, 0.1, LOWEST_EXIT]:
        if pe < pc and all(abs(pe - o) > 1e-9 * pc for o in out):
            out.append(pe)
    return sorted(out, reverse=True)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--out", default=os.path.join(root, "tools", "species_survey.txt"))
    args = ap.parse_args()
    recs = ref.read_database(os.path.join(root, "data", "RIXCODED.DAF"))
    for key, (name, pairs, hf, dens) in table.USER.items():
        recs[key] = (name, pairs, float(hf), float(dens))
    atw = ref.cea_atomic_weights()
    cea = ref.Cea()
    best = {}  # NASA name -> (mole fraction, where)
    cases = failed = 0
    try:
        for fam in table.families(False):
            stem, _, codes, comps, ions, inserts = fam[:6]
            for label, weights in comps:
                ingredients = [(c, w) for c, w in zip(codes, weights) if w > 0]
                cards = ["reac"] + ref.reactant_cards(recs, ingredients, atw)
                for pc in PRESSURES:
                    pes = exits(pc)
                    prob = "prob case=s rocket equilibrium%s p,psia=%.4f pi/p=%s" % (
                        " ions" if ions else "", pc, ",".join("%.8g" % (pc / pe) for pe in pes))
                    try:
                        rows, fr, _ = table.solve(cea, cards, prob, inserts)
                    except table.CeaFailed:
                        failed += 1
                        continue
                    cases += 1
                    states = ["chamber", "throat"] + ["exit %g psia" % pe for pe in pes]
                    for name, cols in fr.items():
                        for k, x in enumerate(cols):
                            if x is not None and x > best.get(name, (0.0, ""))[0]:
                                where = states[k] if k < len(states) else "state %d" % (k + 1)
                                best[name] = (x, "%s.%s.p%g %s" % (stem, label, pc, where))
    finally:
        cea.close()
    products = ref.thermo_products()
    with open(args.out, "w") as f:
        f.write("# NASA products above %g mole fraction in some state of the CEA table's propellants\n" % LIMIT)
        f.write("# Made by tools/species_survey.py; do not edit by hand.\n")
        f.write("# NASA CEA (CEA2) via rocketcea %s with every product of its thermo.lib; every\n"
                % ref.rocketcea.__version__)
        f.write("# composition of tools/cea_table.py at %s psia, shifting equilibrium from the\n"
                % ", ".join("%g" % p for p in PRESSURES))
        f.write("# chamber through the throat to exits down to %g psia (%d cases; %d that CEA did\n"
                % (LOWEST_EXIT, cases, failed))
        f.write("# not solve left out).\n")
        f.write("# NASA-name  phase  largest-mole-fraction  case state\n")
        for name in sorted(best):
            x, where = best[name]
            if x > LIMIT:
                f.write("%-18s %s %.4g %s\n" % (name, "G" if products.get(name, (True,))[0] else "C", x, where))
    print("%d cases, %d not solved; wrote %s" % (cases, failed, os.path.relpath(args.out, root)))


if __name__ == "__main__":
    main()
