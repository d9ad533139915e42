#!/usr/bin/python3
"""NASA CEA references of the block of additional figures and of the exit by area ratio.

Runs NASA CEA (through Debian's rocketcea package) on propellants of our own
database data/RIXCODED.DAF (the helpers of tools/cea_reference.py give CEA
our formulas and heats of formation) and writes tests/reference/figures/
<stem>.txt, one self-describing file per propellant:

    /usr/bin/python3 tools/cea_figures.py [--out DIR]

For each propellant, at a chamber pressure of 1000 psia, CEA solves a rocket
problem with shifting equilibrium and one frozen at the chamber composition
(nfz=1), each to the exit pressure of 14.7 psia and to the supersonic area
ratios of AREA_RATIOS. Keys:
  fig.<line>.<figure>        the figures of the block, exit at 14.7 psia
  area.<eps>.<line>.<figure> the exit at area ratio eps: P, T, impulse, vacuum impulse
  plateau.<psia>.shifting.<figure>  a shifting exit on a phase plateau: T, gamma-s, Mach, M(1/n)
<line> is frozen or shifting. Units: atm, K, m/s, g/mol; Mach, area ratio,
thrust coefficients and gamma-s have none.
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cea_reference as cr  # noqa: E402
import rocketcea  # noqa: E402

G0 = 9.80665          # m/s2, CEA's impulse in s to m/s
PC_PSIA = 1000.0
PE_PSIA = 14.7
AREA_RATIOS = [2, 10, 40, 100, 500]
# Exit pressures (psia) on a phase plateau: the shifting exit is the two-phase
# mixture of a condensed product at its transition temperature (alumina
# freezing at 2327 K), where gamma-s is the isothermal exponent.
PLATEAU_PSIA = {"ap_al_htpb": [40.0, 30.0]}

# (stem, description, family, [(database name, weight)])
PROPELLANTS = [
    ("lox_rp1", "LOX/RP-1, O/F 2.571", "biprop, gas only",
     [("LIQUID OXYGEN", 72.0), ("RP-1", 28.0)]),
    ("n2o4_mmh", "N2O4/MMH, O/F 1.632", "biprop, gas only",
     [("NITROGEN TETROXIDE", 62.0), ("MMH", 38.0)]),
    ("lox_lh2", "LOX/LH2, O/F 6", "biprop, gas only",
     [("LIQUID OXYGEN", 6.0), ("LIQUID HYDROGEN", 1.0)]),
    ("ap_htpb", "AP/HTPB 85/15", "composite, gas only",
     [("AMMONIUM PERCHLORATE", 85.0), ("HTPB (R-45 TYPE)", 15.0)]),
    ("ap_al_htpb", "AP/Al/HTPB 68/18/14", "composite, condensed alumina",
     [("AMMONIUM PERCHLORATE", 68.0), ("ALUMINUM", 18.0), ("HTPB (R-45 TYPE)", 14.0)]),
    ("kno3_sucrose", "KNO3/sucrose 65/35", "nitrate/sugar, condensed K2CO3",
     [("POTASSIUM NITRATE", 65.0), ("SUCROSE", 35.0)]),
]

# (key prefix, kind, value, why); the longest matching prefix applies.
TOLERANCES = [
    ("fig.", "rel", 0.001, "precise expansion: every state computed on the isentrope; 32-bit states"),
    ("fig.frozen.area_ratio", "rel", 0.003, "ratio of two computed areas, the throat's found to 1e-6 of its mass flux"),
    ("fig.shifting.area_ratio", "rel", 0.003, "as fig.frozen.area_ratio"),
    ("fig.frozen.mach", "rel", 0.002, "velocity over the sound speed from gamma-s, both of the exit state"),
    ("fig.shifting.mach", "rel", 0.002, "as fig.frozen.mach"),
    ("area.", "rel", 0.001, "exit found on the computed isentrope at the given area ratio"),
    ("plateau.", "rel", 0.001, "the two-phase exit state: gamma-s the isothermal exponent of its equilibrium"),
]

FIGURES = [
    # (key, CEA row, column: 'e' exit, 't' throat, 'c' chamber, factor, unit)
    ("exit_p", "P, ATM", "e", 1.0, "atm"),
    ("area_ratio", "Ae/At", "e", 1.0, "-"),
    ("mach", "MACH NUMBER", "e", 1.0, "-"),
    ("ivac", "Ivac,LB-SEC/LB", "e", G0, "m/s"),
    ("cf", "CF", "e", 1.0, "-"),
    ("isp", "Isp, LB-SEC/LB", "e", G0, "m/s"),
    ("m1n.chamber", "M, (1/n)", "c", 1.0, "g/mol"),
    ("m1n.throat", "M, (1/n)", "t", 1.0, "g/mol"),
    ("m1n.exit", "M, (1/n)", "e", 1.0, "g/mol"),
    ("gammas.chamber", "GAMMAs", "c", 1.0, "-"),
    ("gammas.throat", "GAMMAs", "t", 1.0, "-"),
    ("gammas.exit", "GAMMAs", "e", 1.0, "-"),
]


def run(cea, cards, kind):
    pi_p = PC_PSIA / PE_PSIA
    supar = ",".join("%g" % e for e in AREA_RATIOS)
    prob = "prob case=%s rocket %s p,psia=%.4f pi/p=%.8f supar=%s" % (
        kind[:2], "equilibrium" if kind == "shifting" else "frozen nfz=1", PC_PSIA, pi_p, supar)
    text = cea.run(cards + [prob, "output calories", "end"])
    head = "ASSUMING EQUILIBRIUM" if kind == "shifting" else "ASSUMING FROZEN"
    rows, _ = cr.safe_table(text, "THEORETICAL ROCKET PERFORMANCE " + head)
    return rows


def column(rows, label, c):
    cols = rows.get(label)
    if cols is None or c >= len(cols):
        return None
    return cols[c]


def reference(cea, recs, atw, ingredients, stem):
    cards = ["reac"] + cr.reactant_cards(recs, ingredients, atw)
    values, notes = [], []
    for pe in PLATEAU_PSIA.get(stem, []):
        text = cea.run(cards + ["prob case=pl rocket equilibrium p,psia=%.4f pi/p=%.8f" % (PC_PSIA, PC_PSIA / pe),
                                "output calories", "end"])
        rows, _ = cr.safe_table(text, "THEORETICAL ROCKET PERFORMANCE ASSUMING EQUILIBRIUM")
        for key, label, unit in (("exit_t", "T, K", "K"), ("gammas.exit", "GAMMAs", "-"),
                                 ("mach", "MACH NUMBER", "-"), ("m1n.exit", "M, (1/n)", "g/mol")):
            values.append(("plateau.%g.shifting.%s" % (pe, key), column(rows, label, 2), unit))
    for line in ("frozen", "shifting"):
        rows = run(cea, cards, line)
        if column(rows, "T, K", 2) is None:
            notes.append("%s: CEA stopped the expansion before the exit pressure "
                         "(a condensed species more than 50 K below its data)" % line)
        cols = {"c": 0, "t": 1, "e": 2}
        for key, label, where, factor, unit in FIGURES:
            v = column(rows, label, cols[where])
            if v is None and label == "M, (1/n)":
                v = column(rows, "MW, MOL WT", cols[where])  # CEA prints only this without condensed products
            if v is not None:
                values.append(("fig.%s.%s" % (line, key), v * factor, unit))
        cstar = column(rows, "CSTAR, FT/SEC", 1)
        if cstar is not None:
            values.append(("fig.%s.cstar" % line, cstar * 0.3048, "m/s"))
        for k, eps in enumerate(AREA_RATIOS):
            c = 3 + k
            if column(rows, "T, K", c) is None:
                notes.append("%s area ratio %g: CEA stopped the expansion before it" % (line, eps))
                continue
            got = column(rows, "Ae/At", c)
            if abs(got - eps) > 1e-3 * eps:
                cr.fail("column %d has area ratio %g, not %g" % (c, got, eps))
            values.append(("area.%g.%s.exit_p" % (eps, line), column(rows, "P, ATM", c), "atm"))
            values.append(("area.%g.%s.exit_t" % (eps, line), column(rows, "T, K", c), "K"))
            values.append(("area.%g.%s.isp" % (eps, line), column(rows, "Isp, LB-SEC/LB", c) * G0, "m/s"))
            values.append(("area.%g.%s.ivac" % (eps, line), column(rows, "Ivac,LB-SEC/LB", c) * G0, "m/s"))
    return values, notes


def rounding_tolerances(values):
    """CEA prints a low pressure with as few as three digits (0.00401): the
    tolerance of such a key adds half of its last printed digit."""
    out = []
    for key, value, _ in values:
        if not key.endswith("exit_p"):
            continue
        text = repr(value)
        decimals = len(text.split(".")[1]) if "." in text and "e" not in text else 0
        half = 0.5 * 10.0 ** -decimals / abs(value)
        if half > 1e-4:
            out.append((key, "rel", round(0.001 + half, 6),
                        "0.1 %% and half the last digit of CEA's printed %s" % text))
    return out


def write_file(path, desc, family, ingredients, recs, values, notes):
    with open(path, "w") as f:
        f.write("# NASA CEA reference of the additional figures and the exit by area ratio: %s (%s)\n"
                % (desc, family))
        f.write("# Made by tools/cea_figures.py; do not edit by hand.\n")
        f.write("# Chamber %g psia; fig.*: exit at %g psia; area.EPS.*: exit at supersonic area ratio EPS.\n"
                % (PC_PSIA, PE_PSIA))
        f.write("# frozen: composition frozen at the chamber (nfz=1); shifting: equilibrium expansion.\n")
        f.write("# Impulses and velocities in m/s (CEA's lb-sec/lb times %g); gamma-s and M(1/n) as CEA prints them.\n"
                % G0)
        f.write("# Lines: source | condition | ingredient | tolerance KEY-PREFIX rel|abs VALUE WHY | value KEY VALUE UNIT\n")
        f.write("source NASA CEA (CEA2, 18 Oct 2002) via rocketcea %s, thermo.lib of that package\n"
                % rocketcea.__version__)
        f.write("condition pc_psia %g\n" % PC_PSIA)
        f.write("condition pe_psia %g\n" % PE_PSIA)
        f.write("condition ions 0\n")
        for code, weight in ingredients:
            f.write("ingredient %d %g %s\n" % (code, weight, recs[code][0]))
        for n in notes:
            f.write("# %s\n" % n)
        for key, kind, val, why in TOLERANCES + rounding_tolerances(values):
            f.write("tolerance %s %s %g %s\n" % (key, kind, val, why))
        for key, value, unit in values:
            f.write("value %s %.7g %s\n" % (key, value, unit))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap.add_argument("--out", default=os.path.join(root, "tests", "reference", "figures"))
    ap.add_argument("--database", default=os.path.join(root, "data", "RIXCODED.DAF"))
    args = ap.parse_args()
    recs = cr.read_database(args.database)
    atw = cr.cea_atomic_weights()
    os.makedirs(args.out, exist_ok=True)
    cea = cr.Cea()
    try:
        for stem, desc, family, parts in PROPELLANTS:
            ingredients = [(cr.find_code(recs, n), w) for n, w in parts]
            values, notes = reference(cea, recs, atw, ingredients, stem)
            path = os.path.join(args.out, stem + ".txt")
            write_file(path, desc, family, ingredients, recs, values, notes)
            print("wrote", os.path.relpath(path, root))
    finally:
        cea.close()


if __name__ == "__main__":
    main()
