#!/usr/bin/python3
"""NASA CEA reference for expansions that end cold, below 300 K.

Runs NASA CEA (Debian's rocketcea) on a few propellants of our database whose
exhaust ends near or below 298.15 K, where the species functions continue
below the start of their data and water condenses as liquid or as ice, and
writes one table, tests/reference/low_exit.txt:

    /usr/bin/python3 tools/cea_low_exit.py [--out FILE]

Lines: "case NAME PC_PSIA PE_PSIA CODE:GRAMS,CODE:GRAMS..." then, for the
case, "value NAME KEY VALUE" (shifting.exit.T, frozen.exit.T in K,
shifting.isp, frozen.isp in s) and "condensed NAME SPECIES" for the
condensed species CEA finds at the shifting exit ("-" when there is none).
A frozen expansion CEA stops or cannot converge (far below its gases' data)
has no frozen values.
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cea_reference as cr  # noqa: E402

# (name, chamber psia, exit psia, [(code, grams)])
CASES = [
    ("lox_nh3_14.7", 1000.0, 14.7, [(16, 24.4), (76, 100.0)]),   # frozen exit near 195 K
    ("lox_nh3_1", 1000.0, 1.0, [(16, 24.4), (76, 100.0)]),       # liquid water
    ("lox_nh3_0.1", 1000.0, 0.1, [(16, 24.4), (76, 100.0)]),     # ice
    ("h2o2_90_1", 300.0, 1.0, [(24, 100.0)]),
    ("h2o2_90_0.1", 300.0, 0.1, [(24, 100.0)]),
    ("n2h4_1", 300.0, 1.0, [(73, 100.0)]),                        # frozen exit below 200 K
]


def run(cea, recs, atw, pc, pe, ingredients, frozen):
    cards = ["reac"] + cr.reactant_cards(recs, ingredients, atw)
    kind = "frozen nfz=1" if frozen else "equilibrium"
    prob = "prob case=lowexit rocket %s p,psia=%.4f pi/p=%.8f" % (kind, pc, pc / pe)
    out = cea.run(cards + [prob, "output calories", "end"])
    head = "THEORETICAL ROCKET PERFORMANCE ASSUMING " + ("FROZEN" if frozen else "EQUILIBRIUM")
    if frozen and head not in out:
        return None, None  # CEA gave up on the frozen expansion (below its gases' data)
    return cr.safe_table(out, head)


def main():
    ap = argparse.ArgumentParser()
    here = os.path.dirname(os.path.abspath(__file__))
    ap.add_argument("--out", default=os.path.join(here, "..", "tests", "reference", "low_exit.txt"))
    args = ap.parse_args()
    recs = cr.read_database(os.path.join(here, "..", "data", "RIXCODED.DAF"))
    atw = cr.cea_atomic_weights()
    products = cr.thermo_products()
    cea = cr.Cea()
    lines = []
    try:
        for name, pc, pe, ingredients in CASES:
            lines.append("case %s %g %g %s" % (name, pc, pe, ",".join("%d:%g" % i for i in ingredients)))
            rows, fr = run(cea, recs, atw, pc, pe, ingredients, False)
            lines.append("value %s shifting.exit.T %.2f" % (name, rows["T, K"][2]))
            lines.append("value %s shifting.isp %.1f" % (name, rows["Isp, LB-SEC/LB"][2]))
            condensed = [s for s, cols in fr.items() if not products[s][0] and (cols[2] or 0) > 0]
            lines.append("condensed %s %s" % (name, " ".join(sorted(condensed)) or "-"))
            frows, _ = run(cea, recs, atw, pc, pe, ingredients, True)
            if frows and len(frows["T, K"]) > 2 and frows["T, K"][2] is not None:
                lines.append("value %s frozen.exit.T %.2f" % (name, frows["T, K"][2]))
                lines.append("value %s frozen.isp %.1f" % (name, frows["Isp, LB-SEC/LB"][2]))
    finally:
        cea.close()
    with open(args.out, "w") as f:
        f.write("# NASA CEA reference for expansions that end cold (below 300 K).\n")
        f.write("# Made by tools/cea_low_exit.py; do not edit by hand. Weights in grams of our\n")
        f.write("# database ingredients (code:grams); temperatures K, impulses s at the exit pressure.\n")
        f.write("source NASA CEA (CEA2, 18 Oct 2002) via rocketcea %s, thermo.lib of that package\n"
                % cr.rocketcea.__version__)
        for line in lines:
            f.write(line + "\n")


if __name__ == "__main__":
    main()
