#!/usr/bin/python3
"""NASA CEA's states for the unit tests of the precise method's engine.

    /usr/bin/python3 tools/cea_gibbs.py [--out tests/reference/gibbs_engine.txt]

For a few propellants of our database (gas-only, alumina across its melting
point at 2327 K, potassium carbonate, graphite, and ionised species) CEA
solves three kinds of problem on its own data (rocketcea's thermo.lib):
  tp  the equilibrium at a temperature and pressure;
  hp  at the propellant's enthalpy and a pressure (the chamber);
  sp  at the chamber's entropy (CEA's) and a lower pressure.
Each line gives the temperature, the condensed species with their mole
fractions, the major gases (mole fraction above 0.01) and, ionised, the
electron's.
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cea_reference as ref  # noqa: E402

# (id, [(database name, grams)], ions, [(problem, psia, value)]): value the
# temperature of a tp problem; hp and sp take the case's own.
CASES = [
    ("lox_lh2", [("LIQUID OXYGEN", 6.0), ("LIQUID HYDROGEN", 1.0)], 0,
     [("hp", 1000.0, None), ("tp", 1000.0, 3000.0), ("sp", 14.7, None)]),
    ("ap_al_htpb", [("AMMONIUM PERCHLORATE", 68.0), ("ALUMINUM", 18.0), ("HTPB (R-45 TYPE)", 14.0)], 0,
     [("hp", 1000.0, None), ("tp", 1000.0, 2300.0), ("tp", 1000.0, 2350.0), ("sp", 100.0, None),
      ("sp", 30.0, None), ("sp", 14.7, None)]),
    ("kno3_sucrose", [("POTASSIUM NITRATE", 65.0), ("SUCROSE", 35.0)], 0,
     [("hp", 1000.0, None), ("tp", 1000.0, 1200.0), ("sp", 14.7, None)]),
    ("al_ptfe", [("ALUMINUM", 25.0), ("PTFE", 75.0)], 0,
     [("hp", 1000.0, None), ("tp", 1000.0, 3000.0), ("sp", 14.7, None)]),
    ("ap_al_htpb_ions", [("AMMONIUM PERCHLORATE", 68.0), ("ALUMINUM", 18.0), ("HTPB (R-45 TYPE)", 14.0)], 1,
     [("hp", 1000.0, None), ("tp", 1000.0, 3500.0), ("sp", 14.7, None)]),
]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap.add_argument("--out", default=os.path.join(root, "tests", "reference", "gibbs_engine.txt"))
    args = ap.parse_args()
    recs = ref.read_database(os.path.join(root, "data", "RIXCODED.DAF"))
    atw = ref.cea_atomic_weights()
    products = ref.thermo_products()
    cea = ref.Cea()
    lines = ["# NASA CEA's states for tests/calculator/gibbs_engine_test.cpp",
             "# Made by tools/cea_gibbs.py; do not edit by hand.",
             "# case ID codes=C,... w=GRAMS,... ions=0|1 given=tp|hp|sp psia=P [t=K] [s=CAL/(G K)]",
             "#   T=K condensed=NAME:x,... x.NAME=x ... (names as CEA's; gases above 0.01,",
             "#   and the electron of an ionised case)",
             "source NASA CEA (CEA2, 18 Oct 2002) via rocketcea %s, thermo.lib of that package"
             % ref.rocketcea.__version__]
    try:
        for cid, parts, ions, problems in CASES:
            ingredients = [(ref.find_code(recs, n), w) for n, w in parts]
            cards = ["reac"] + ref.reactant_cards(recs, ingredients, atw)
            ion = " ions" if ions else ""
            s_chamber = None
            for kind, psia, value in problems:
                if kind == "tp":
                    prob = "prob case=t tp%s p,psia=%.4f t,k=%.2f" % (ion, psia, value)
                elif kind == "hp":
                    prob = "prob case=h hp%s p,psia=%.4f" % (ion, psia)
                else:
                    # s/r in kg-mol/kg: cal/(g K) x 4.184 kJ/(kg K) per cal/(g K) over R.
                    prob = "prob case=s sp%s p,psia=%.4f s/r=%.6f" % (ion, psia, s_chamber * 4.184 / 8.314510)
                out = cea.run(cards + [prob, "output calories", "end"])
                rows, fr = ref.safe_table(out, "THERMODYNAMIC EQUILIBRIUM ")
                T = rows["T, K"][0]
                if kind == "hp":
                    s_chamber = rows["S, CAL/(G)(K)"][0]
                cond = ",".join("%s:%.4g" % (n, c[0]) for n, c in sorted(fr.items())
                                if n in products and not products[n][0] and (c[0] or 0) > 0)
                gases = " ".join("x.%s=%.4g" % (n, c[0]) for n, c in sorted(fr.items())
                                 if (n not in products or products[n][0])
                                 and ((c[0] or 0) > 0.01 or (ions and n == "e-")))
                extra = (" t=%.2f" % value) if kind == "tp" else ""
                if kind == "sp":
                    extra = " s=%.6f" % s_chamber
                lines.append("case %s codes=%s w=%s ions=%d given=%s psia=%g%s T=%.2f condensed=%s %s"
                             % (cid, ",".join(str(c) for c, _ in ingredients),
                                ",".join("%g" % w for _, w in ingredients), ions, kind, psia, extra, T,
                                cond or "-", gases))
    finally:
        cea.close()
    with open(args.out, "w") as f:
        f.write("\n".join(lines) + "\n")
    print("wrote %s (%d states)" % (args.out, len(lines) - 6))


if __name__ == "__main__":
    main()
