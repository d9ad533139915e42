#!/usr/bin/python3
"""Frozen expansions with condensed phases that leave their data, from NASA's data.

The frozen expansion carries the chamber composition to the exit. A condensed
phase of it may leave its data on the way (a liquid below its melting
point): CEA then stops; the calculator hands the amount of a basis species of
the last equilibrium to the phase of the same compound that exists at the
temperature, and keeps any other condensed species, its functions continued
below its data with the heat capacity at its lowest data point. This script
takes CEA's chamber (rocketcea, shifting rocket problem) and finds the frozen
exit temperature and impulse itself from NASA's thermo.inp polynomials under
three models of the condensed species named in PHASES:

  keep    every condensed species stays in its chamber phase, continued
          below its data at constant heat capacity;
  change  every one takes the phase of least free energy at the temperature;
  follow  only the species named with --follow change phase, the others
          are kept.

    /usr/bin/python3 tools/frozen_model.py CODE=GRAMS ... --pc PSIA --pe PSIA
        [--follow K2S]

Example (black powder KNO3/graphite/sulfur 70/18/12, 10000 to 14.7 psia):
    /usr/bin/python3 tools/frozen_model.py 7=70 104=18 105=12 --pc 10000 --pe 14.7 --follow K2S
"""

import argparse
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cea_reference as ref  # noqa: E402
import cea_table as table  # noqa: E402

R = 8.314510  # J/(mol K), CEA's
G0 = 9.80665
BAR_PER_PSI = 0.0689475729
# The phases of each compound, as NASA names them.
PHASES = {
    "K2S": ["K2S(cr)", "K2S(L)"],
    "K2CO3": ["K2CO3(a)", "K2CO3(b)", "K2CO3(L)"],
    "K2SO4": ["K2SO4(II)", "K2SO4(I)", "K2SO4(L)"],
    "KCL": ["KCL(cr)", "KCL(L)"],
    "AL2O3": ["AL2O3(a)", "AL2O3(L)"],
    "MgO": ["MgO(cr)", "MgO(L)"],
}


def read_thermo():
    """NASA name -> list of (Tlow, Thigh, a1..a7, b1, b2) over all its entries."""
    lines = open(os.path.join(ref.PKG, "thermo.inp"), encoding="latin-1").read().split("\n")
    i = next(k for k, l in enumerate(lines) if l.startswith("thermo")) + 2
    out = {}
    while i < len(lines) and not lines[i].startswith("END PRODUCTS"):
        name = lines[i][:18].split()[0]
        nint = int(lines[i + 1][0:2])
        j = i + 2
        for _ in range(nint):
            tlo, thi = float(lines[j][0:11]), float(lines[j][11:22])
            c = (lines[j + 1] + lines[j + 2]).replace("D", "E")
            a = [float(c[16 * p:16 * p + 16]) for p in range(5)] + [float(c[80 + 16 * p:96 + 16 * p]) for p in range(2)]
            b = [float(c[128:144]), float(c[144:160])]
            out.setdefault(name, []).append((tlo, thi, a, b))
            j += 3
        i = j if nint > 0 else i + 3
    return out


THERMO = read_thermo()


def at(iv, T):
    """H/R (K), S/R and Cp/R of one interval's polynomial at T."""
    _, _, a, b = iv
    cp = a[0] / T ** 2 + a[1] / T + a[2] + a[3] * T + a[4] * T ** 2 + a[5] * T ** 3 + a[6] * T ** 4
    h = (-a[0] / T ** 2 + a[1] * math.log(T) / T + a[2] + a[3] * T / 2 + a[4] * T ** 2 / 3 + a[5] * T ** 3 / 4
         + a[6] * T ** 4 / 5 + b[0] / T)
    s = (-a[0] / T ** 2 / 2 - a[1] / T + a[2] * math.log(T) + a[3] * T + a[4] * T ** 2 / 2 + a[5] * T ** 3 / 3
         + a[6] * T ** 4 / 4 + b[1])
    return h * T, s, cp


def functions(name, T, continued=True):
    """H/R, S/R, Cp/R of a species at T; outside its data continued from the
    nearest bound with the heat capacity there (None when not continued)."""
    ivs = THERMO[name]
    for iv in ivs:
        if iv[0] <= T <= iv[1]:
            return at(iv, T)
    if not continued:
        return None
    iv = min(ivs, key=lambda x: min(abs(T - x[0]), abs(T - x[1])))
    tb = iv[0] if T < iv[0] else iv[1]
    h, s, cp = at(iv, tb)
    return h + cp * (T - tb), s + cp * math.log(T / tb), cp


def stable(compound, T):
    """Functions of the phase of least free energy among those whose data hold T."""
    best = None
    for n in PHASES[compound]:
        f = functions(n, T, continued=False)
        if f is not None and (best is None or f[0] / T - f[1] < best[0] / T - best[1]):
            best = f
    return best


def mixture(comp, T, P, follow):
    """H/R and S/R of the frozen composition (moles per kg) at T, P bar."""
    ngas = sum(v for k, v in comp.items() if "(" not in k)
    H = S = 0.0
    for k, v in comp.items():
        if "(" in k:
            compound = k.split("(")[0]
            f = stable(compound, T) if compound in follow else functions(k, T)
            H += v * f[0]
            S += v * f[1]
        else:
            h, s, _ = functions(k, T)
            H += v * h
            S += v * (s - math.log(v / ngas * P))
    return H, S


def frozen_exit(comp, T0, P0, Pe, follow):
    H0, S0 = mixture(comp, T0, P0, follow)
    lo, hi = 50.0, T0
    for _ in range(100):
        mid = 0.5 * (lo + hi)
        if mixture(comp, mid, Pe, follow)[1] > S0:
            hi = mid
        else:
            lo = mid
    Te = 0.5 * (lo + hi)
    He, _ = mixture(comp, Te, Pe, follow)
    return Te, math.sqrt(2.0 * R * (H0 - He)) / G0


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("ingredients", nargs="+", help="CODE=GRAMS of our database")
    ap.add_argument("--pc", type=float, required=True)
    ap.add_argument("--pe", type=float, required=True)
    ap.add_argument("--follow", default="", help="comma-separated compounds that change phase in 'follow'")
    args = ap.parse_args()
    recs = ref.read_database(os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                          "data", "RIXCODED.DAF"))
    ingredients = [(int(c), float(w)) for c, w in (x.split("=") for x in args.ingredients)]
    cea = ref.Cea()
    try:
        cards = ["reac"] + ref.reactant_cards(recs, ingredients, ref.cea_atomic_weights())
        out = cea.run(cards + ["prob case=f rocket equilibrium p,psia=%g pi/p=%g" % (args.pc, args.pc / args.pe),
                               "output calories trace=1e-10", "end"])
    finally:
        cea.close()
    rows, fr = table.rows_of(out, "THEORETICAL ROCKET PERFORMANCE ASSUMING EQUILIBRIUM")
    if not rows:
        ref.fail("CEA found no chamber")
    T0 = rows["T, K"][0]
    per_kg = 1000.0 / rows["MW, MOL WT"][0]
    comp = {k: v[0] * per_kg for k, v in fr.items() if v[0]}
    condensed = sorted({k.split("(")[0] for k in comp if "(" in k})
    print("CEA chamber %.2f K; condensed %s" % (T0, ", ".join(k for k in comp if "(" in k)))
    follow = set(x for x in args.follow.split(",") if x)
    for model, moving in (("keep", set()), ("change", set(condensed)), ("follow " + args.follow, follow)):
        Te, isp = frozen_exit(comp, T0, args.pc * BAR_PER_PSI, args.pe * BAR_PER_PSI, moving)
        print("%-16s frozen exit %.2f K, impulse %.2f s" % (model, Te, isp))


if __name__ == "__main__":
    main()
