#!/usr/bin/python3
"""NASA CEA reference tables for the comparison tests.

Runs NASA CEA (through Debian's rocketcea package) on propellants made of
ingredients of our own database data/RIXCODED.DAF, so that CEA sees exactly
our formulas and heats of formation, and writes one self-describing text file
per propellant and chamber pressure into tests/reference/.

    /usr/bin/python3 tools/cea_reference.py [--out DIR]

For each file CEA solves:
  - a rocket problem with shifting equilibrium: chamber, throat, the exit at
    the case's exit pressure, and supersonic area ratios 2, 5, 10, 40, 100;
  - a rocket problem frozen at the chamber composition (nfz=1);
  - a fixed temperature and pressure problem (tp) at CEA's chamber
    temperature, for the calculator's fixed-temperature cases.

Units in the files are the calculator's: K, atm, cal/g, cal/(g K), s, ft/s.
"""

import argparse
import os
import re
import shutil
import sys
import tempfile

import rocketcea
import rocketcea.cea_obj as cea_obj

PKG = os.path.dirname(cea_obj.__file__)
PSI_PER_ATM = 14.69595  # CEA's own conversion (1 atm = 101325 Pa, 1 psi = 6894.757 Pa)
AREA_RATIOS = [2, 5, 10, 40, 100]

# Propellants of the reference set: (file stem, description, [(database name, weight)]).
# Weights are grams of a case line; CEA normalises them to weight fractions.
PROPELLANTS = [
    ("lox_lh2", "LOX/LH2, O/F 6", [("LIQUID OXYGEN", 6.0), ("LIQUID HYDROGEN", 1.0)]),
    ("lox_rp1", "LOX/RP-1, O/F 2.571", [("LIQUID OXYGEN", 72.0), ("RP-1", 28.0)]),
    ("n2o4_mmh", "N2O4/MMH, O/F 1.632", [("NITROGEN TETROXIDE", 62.0), ("MMH", 38.0)]),
    ("ap_htpb", "AP/HTPB 85/15", [("AMMONIUM PERCHLORATE", 85.0), ("HTPB (R-45 TYPE)", 15.0)]),
    ("ap_al_htpb", "AP/Al/HTPB 68/18/14",
     [("AMMONIUM PERCHLORATE", 68.0), ("ALUMINUM", 18.0), ("HTPB (R-45 TYPE)", 14.0)]),
    ("kno3_sucrose", "KNO3/sucrose 65/35", [("POTASSIUM NITRATE", 65.0), ("SUCROSE", 35.0)]),
    ("nc_ng", "double base NC(12.6 % N)/NG 55/45",
     [("NITROCELLULOSE 12.6% N", 55.0), ("NITROGLYCERIN", 45.0)]),
]
CHAMBER_PSIA = [1000.0, 300.0]
EXIT_PSIA = 14.7

# Tolerances written into every file: (key prefix, kind, value, why). The
# longest matching prefix applies.
TOLERANCES = [
    ("chamber.T", "rel", 0.005,
     "refitted NASA data (G within 5 cal/mol), a pruned species set and single precision"),
    ("chamber.P", "rel", 5e-4, "an input; psi per atm is 14.70069 here and 14.69595 in CEA"),
    ("chamber.h", "abs", 0.5, "the propellant enthalpy itself; heats of formation are whole cal/g"),
    ("chamber.s", "rel", 0.003, "entropy from refitted NASA data, at a chamber temperature within 0.5 %"),
    ("chamber.m", "rel", 0.005, "molecular weights follow the composition, which shifts with the temperature"),
    ("chamber.x.", "abs", 0.006, "major species only; the mole fraction follows the temperature"),
    ("fixedT.T", "abs", 0.01, "an input"),
    ("fixedT.P", "rel", 5e-4, "as chamber.P"),
    ("fixedT.h", "abs", 3.0,
     "mixture enthalpy at a given temperature: fit errors of 15 cal/mol over a few moles per 100 g"),
    ("fixedT.s", "rel", 0.003, "as chamber.s"),
    ("fixedT.m", "rel", 0.004, "composition at a fixed temperature, no temperature error"),
    ("fixedT.x.", "abs", 0.005, "as chamber.x, without the temperature error"),
    ("shifting.isp", "rel", 0.01,
     "impulse from the enthalpy drop; the interval model of the expansion and 32-bit arithmetic"),
    ("shifting.cstar", "rel", 0.01, "throat located on the interval model between computed points"),
    ("shifting.ae_at", "rel", 0.02, "area ratio from interpolated volumes, sensitive to the throat"),
    ("shifting.throat.T", "rel", 0.01, "throat placed by the interval model"),
    ("shifting.throat.P", "rel", 0.015, "throat placed by the interval model"),
    ("shifting.exit.P", "rel", 5e-4, "the exit pressure is an input; as chamber.P"),
    ("shifting.exit.T", "rel", 0.01, "isentrope from refitted data; condensed phases change near exit"),
    ("frozen.exit.P", "rel", 5e-4, "as shifting.exit.P"),
    ("frozen.", "rel", 0.015, "frozen expansion of the chamber composition; also carries the chamber error"),
    ("nozzle.", "rel", 0.02, "exit states interpolated on the interval model between computed points"),
    ("nozzle.1.", "rel", 0.015, "the throat row"),
]


def fail(msg):
    sys.stderr.write("cea_reference: %s\n" % msg)
    sys.exit(1)


# ---------------------------------------------------------------- our data

def read_database(path):
    """Records of RIXCODED.DAF: code -> (name, [(count, symbol)], hf cal/g, density)."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) % 81 != 0:
        fail("%s: length %d is not a whole number of 81-byte records" % (path, len(data)))
    recs = {}
    for n in range(len(data) // 81):
        r = data[81 * n: 81 * n + 81].decode("latin-1")
        name = r[9:39].rstrip()
        pairs = []
        for p in range(6):
            c = r[39 + 5 * p: 42 + 5 * p].strip()
            sym = r[42 + 5 * p: 44 + 5 * p]
            cnt = int(c) if c else 0
            if cnt == 0:
                break
            pairs.append((cnt, sym.strip()))
        hf = float(r[69:74].strip() or 0)
        dens = float(r[74:80].strip() or 0)
        recs[n + 1] = (name, pairs, hf, dens)
    return recs


def find_code(recs, name):
    hits = [c for c, r in recs.items() if r[0] == name]
    if len(hits) != 1:
        fail("database name %r found %d times" % (name, len(hits)))
    return hits[0]


def cea_atomic_weights():
    """CEA's own atomic weights, from its Fortran source in the package."""
    src = open(os.path.join(PKG, "py_cea.f")).read()
    block = src[src.index("DATA Symbol/"):src.index("C ATOMIC VALENCES")]
    sym_part = block[:block.index("DATA atmwt/")]
    syms = re.findall(r"'([A-Z ]{2})'", sym_part)
    wt_part = block[block.index("DATA atmwt/"):]
    wts = [float(x.replace("D", "E")) for x in re.findall(r"(\d+\.\d*D0)", wt_part)]
    if len(syms) != len(wts):
        fail("cannot read CEA's atomic weights (%d symbols, %d weights)" % (len(syms), len(wts)))
    return {s.strip(): w for s, w in zip(syms, wts)}


def thermo_products():
    """Products of NASA's thermo.inp: name -> (is_gas, molecular weight)."""
    lines = open(os.path.join(PKG, "thermo.inp"), encoding="latin-1").read().split("\n")
    i = next(k for k, l in enumerate(lines) if l.startswith("thermo")) + 2
    out = {}
    while i < len(lines) and not lines[i].startswith("END PRODUCTS"):
        name = lines[i][:18].split()[0]
        l2 = lines[i + 1]
        nint = int(l2[0:2])
        phase = int(l2[50:52])
        mw = float(l2[52:65])
        out[name] = (phase == 0, mw)
        i += 2 + (3 * nint if nint > 0 else 1)
    return out


# ---------------------------------------------------------------- running CEA

class Cea:
    """NASA CEA through rocketcea's Fortran module, in a private directory so
    that nothing is written into the installed package."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="cea")
        for f in ("thermo.lib", "trans.lib"):
            shutil.copy(os.path.join(PKG, f), self.dir)
        open(os.path.join(self.dir, "f.inp"), "w").write("\n")
        self.max_lines = 0

    def run(self, deck):
        n = 0
        for n, line in enumerate(deck, 1):
            cea_obj.set_py_cea_line(n, line)
        for k in range(n + 1, self.max_lines + 1):  # clear lines of a longer earlier deck
            cea_obj.set_py_cea_line(k, "   ")
        self.max_lines = max(self.max_lines, n)
        cea_obj.py_cea.py_cea(self.dir + os.sep + " ", "f.inp ", 1, 1)
        return open(os.path.join(self.dir, "f.out")).read()

    def close(self):
        shutil.rmtree(self.dir, ignore_errors=True)


def reactant_cards(recs, ingredients, atw):
    cards = []
    for code, weight in ingredients:
        name, pairs, hf, _ = recs[code]
        mw = sum(c * atw[s] for c, s in pairs)
        formula = " ".join("%s %d" % (s, c) for c, s in pairs)
        # CEA takes the enthalpy per mole of the formula given; per gram it
        # then equals our cal/g value exactly.
        cards.append(" name=R%s %s wt%%=%.6f h,cal=%.6f t(k)=298.15" % (code, formula, weight, hf * mw))
    return cards


def number(tok):
    """CEA's numbers, including the exponent form without E (3.2038-3)."""
    tok = tok.strip()
    m = re.match(r"^(-?[0-9.]+)([-+][0-9]+)$", tok)
    if m:
        return float(m.group(1)) * 10.0 ** int(m.group(2))
    return float(tok)


def parse_fraction_line(line, fractions):
    """One line of CEA's mole fractions: either a name and one value per
    column, or (single-column problems) up to three name-value pairs."""
    toks = line.split()
    if not toks:
        return
    try:
        vals = [number(t) for t in toks[1:]]
        if vals:
            fractions[toks[0].lstrip("*")] = vals
        return
    except ValueError:
        pass
    for k in range(0, len(toks) - 1, 2):
        fractions[toks[k].lstrip("*")] = [number(toks[k + 1])]


def table(text, start):
    """Rows of the property, performance and mole-fraction tables after the
    heading `start`: label -> list of column values (None where blank)."""
    pos = text.index(start)
    rows = {}
    fractions = {}
    in_fractions = False
    for line in text[pos:].split("\n"):
        if "MOLE FRACTIONS" in line:
            in_fractions = True
            continue
        if in_fractions and ("THERMODYNAMIC PROPERTIES FITTED" in line or "PRODUCTS WHICH WERE" in line):
            break
        if in_fractions:
            parse_fraction_line(line, fractions)
            continue
        if len(line) < 25 or not line.startswith(" "):
            continue
        label = line[:16].strip()
        try:
            cols = []
            for k in range(16, len(line), 9):
                f = line[k:k + 9].strip()
                cols.append(number(f) if f else None)
        except ValueError:
            continue  # a heading or a text line, not a row of numbers
        if not label or not any(c is not None for c in cols):
            continue
        rows.setdefault(label, cols)
    return rows, fractions


def safe_table(text, start):
    try:
        return table(text, start)
    except ValueError as e:
        fail("cannot read CEA's output (%s):\n%s" % (e, text[-3000:]))


# ---------------------------------------------------------------- one reference

def mixture_weights(fr, products, col):
    """Gas-only and whole-mixture molecular weights from the mole fractions of
    one column: sum x M over gases / sum x over gases, and sum x M / sum x."""
    gas_xm = gas_x = all_xm = all_x = 0.0
    for name, cols in fr.items():
        if name not in products:
            fail("species %s is not in thermo.inp" % name)
        x = cols[col] or 0.0
        is_gas, mw = products[name]
        all_xm += x * mw
        all_x += x
        if is_gas:
            gas_xm += x * mw
            gas_x += x
    return gas_xm / gas_x, all_xm / all_x


def reference(cea, recs, atw, products, stem, desc, ingredients, pc_psia):
    cards = ["reac"] + reactant_cards(recs, ingredients, atw)
    pi_p = pc_psia / EXIT_PSIA
    supar = ",".join("%g" % e for e in AREA_RATIOS)
    eq = cea.run(cards + ["prob case=eq rocket equilibrium p,psia=%.4f pi/p=%.8f supar=%s" % (pc_psia, pi_p, supar),
                          "output calories", "end"])
    fz = cea.run(cards + ["prob case=fz rocket frozen nfz=1 p,psia=%.4f pi/p=%.8f" % (pc_psia, pi_p),
                          "output calories", "end"])
    rows, fr = safe_table(eq, "THEORETICAL ROCKET PERFORMANCE ASSUMING EQUILIBRIUM")
    frows, _ = safe_table(fz, "THEORETICAL ROCKET PERFORMANCE ASSUMING FROZEN")
    tc = rows["T, K"][0]
    tp = cea.run(cards + ["prob case=tp tp p,psia=%.4f t,k=%.2f" % (pc_psia, tc), "output calories", "end"])
    trows, tfr = safe_table(tp, "THERMODYNAMIC EQUILIBRIUM PROPERTIES AT ASSIGNED")

    v = []  # (key, value, unit, note)
    notes = []  # comment lines for quantities CEA could not give

    def put(key, value, unit, note=""):
        v.append((key, value, unit, note))

    put("chamber.T", tc, "K")
    put("chamber.P", rows["P, ATM"][0], "atm")
    put("chamber.h", rows["H, CAL/G"][0], "cal/g", "the propellant enthalpy")
    put("chamber.s", rows["S, CAL/(G)(K)"][0], "cal/(g K)")
    mg, mm = mixture_weights(fr, products, 0)
    put("chamber.mw_gas", mg, "g/mol", "gas phase only: sum x M / sum x over gases")
    put("chamber.mw_mix", mm, "g/mol", "all species: mass over all moles (the report's molecular weight)")
    put("chamber.m_gas", rows["M, (1/n)"][0], "g/mol", "mass over gas moles (WTOT / GAS)")
    for name, cols in sorted(fr.items(), key=lambda kv: -(kv[1][0] or 0)):
        if (cols[0] or 0) > 0.01:
            put("chamber.x." + name, cols[0], "", "gas" if products[name][0] else "condensed")

    put("fixedT.T", trows["T, K"][0], "K", "assigned: CEA's chamber temperature")
    put("fixedT.P", trows["P, ATM"][0], "atm")
    put("fixedT.h", trows["H, CAL/G"][0], "cal/g")
    put("fixedT.s", trows["S, CAL/(G)(K)"][0], "cal/(g K)")
    tg, tm = mixture_weights(tfr, products, 0)
    put("fixedT.mw_gas", tg, "g/mol")
    put("fixedT.mw_mix", tm, "g/mol")
    for name, cols in sorted(tfr.items(), key=lambda kv: -(kv[1][0] or 0)):
        if (cols[0] or 0) > 0.01:
            put("fixedT.x." + name, cols[0], "", "gas" if products[name][0] else "condensed")

    def performance(prefix, r, shifting):
        # Columns: 0 chamber, 1 throat, 2 exit at the exit pressure, 3.. area ratios.
        put(prefix + "cstar", r["CSTAR, FT/SEC"][1], "ft/s")
        put(prefix + "throat.T", r["T, K"][1], "K")
        put(prefix + "throat.P", r["P, ATM"][1], "atm")
        if shifting:
            put(prefix + "isp_vac_throat", r["Ivac,LB-SEC/LB"][1], "s", "vacuum impulse at area ratio 1")
        if len(r["T, K"]) < 3 or r["T, K"][2] is None:
            # CEA stops a frozen expansion whose condensed species would be
            # taken more than 50 K below its data; there is no exit value then.
            notes.append("%sexit: CEA stopped the expansion before the exit pressure "
                         "(a condensed species more than 50 K below its data)" % prefix)
            return
        put(prefix + "isp", r["Isp, LB-SEC/LB"][2], "s", "exit pressure matched to ambient")
        put(prefix + "ae_at", r["Ae/At"][2], "", "area ratio of the expansion to the exit pressure")
        put(prefix + "exit.T", r["T, K"][2], "K")
        put(prefix + "exit.P", r["P, ATM"][2], "atm")

    performance("shifting.", rows, True)
    performance("frozen.", frows, False)

    eps_cols = [(1, 1)] + [(e, 3 + k) for k, e in enumerate(AREA_RATIOS)]
    for e, c in eps_cols:
        put("nozzle.%d.P" % e, rows["P, ATM"][c], "atm")
        put("nozzle.%d.T" % e, rows["T, K"][c], "K")
        put("nozzle.%d.isp_opt" % e, rows["Isp, LB-SEC/LB"][c], "s", "matched: exit pressure = ambient")
        put("nozzle.%d.isp_vac" % e, rows["Ivac,LB-SEC/LB"][c], "s")
    for e, c in eps_cols[1:]:
        got = rows["Ae/At"][c]
        if abs(got - e) > 1e-3 * e:
            fail("%s: CEA's column %d has area ratio %g, not %g" % (stem, c, got, e))
    return v, notes


# Rows of the nozzle table beyond the exit pressure of the case lie past the
# last computed point of the expansion: there the calculator extends the last
# interval of its model, so they get wider limits.
EXTRAPOLATED = [
    (".P", "rel", 0.06, "beyond the last computed point: the last interval's exponent is extended"),
    (".T", "rel", 0.03, "beyond the last computed point: the last interval's exponent is extended"),
    (".isp", "rel", 0.02, "beyond the last computed point: the last interval's exponent is extended"),
]


def file_tolerances(values):
    ae = dict((k, v) for k, v, _, _ in values).get("shifting.ae_at")
    extra = []
    if ae is not None:
        for e in AREA_RATIOS:
            if e > ae:
                extra += [("nozzle.%d%s" % (e, suffix), kind, val, why) for suffix, kind, val, why in EXTRAPOLATED]
    return TOLERANCES + extra


def tolerance_of(key, tolerances=TOLERANCES):
    best = None
    for t in tolerances:
        if key.startswith(t[0]) and (best is None or len(t[0]) > len(best[0])):
            best = t
    return best


def write_file(path, desc, ingredients, recs, pc_psia, values, notes):
    tolerances = file_tolerances(values)
    for key, _, _, _ in values:
        if tolerance_of(key, tolerances) is None:
            fail("%s: no tolerance for %s" % (path, key))
    with open(path, "w") as f:
        f.write("# NASA CEA reference: %s, chamber %g psia, exit %g psia\n" % (desc, pc_psia, EXIT_PSIA))
        f.write("# Made by tools/cea_reference.py; do not edit by hand.\n")
        f.write("# Reactants are our database records (code, weight in grams, name); CEA was given\n")
        f.write("# their formulas and heats of formation (cal/g times CEA's formula weight), at 298.15 K.\n")
        f.write("# Shifting: equilibrium expansion; frozen: composition frozen at the chamber.\n")
        f.write("# fixedT: CEA tp problem at the chamber pressure and CEA's chamber temperature.\n")
        f.write("# nozzle.E: shifting expansion to area ratio E (1 = throat): P, T, matched and vacuum impulse.\n")
        f.write("# Lines: source | condition | ingredient | tolerance KEY-PREFIX rel|abs VALUE WHY | value KEY VALUE UNIT [NOTE]\n")
        f.write("source NASA CEA (CEA2, 18 Oct 2002) via rocketcea %s, thermo.lib of that package\n"
                % rocketcea.__version__)
        f.write("condition pc_psia %g\n" % pc_psia)
        f.write("condition pe_psia %g\n" % EXIT_PSIA)
        f.write("condition ions 0\n")
        for code, weight in ingredients:
            f.write("ingredient %d %g %s\n" % (code, weight, recs[code][0]))
        for n in notes:
            f.write("# %s\n" % n)
        for key, kind, val, why in tolerances:
            f.write("tolerance %s %s %g %s\n" % (key, kind, val, why))
        for key, value, unit, note in values:
            line = "value %s %.7g %s" % (key, value, unit or "-")
            if note:
                line += " " + note
            f.write(line.rstrip() + "\n")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap.add_argument("--out", default=os.path.join(root, "tests", "reference"))
    ap.add_argument("--database", default=os.path.join(root, "data", "RIXCODED.DAF"))
    args = ap.parse_args()

    recs = read_database(args.database)
    atw = cea_atomic_weights()
    products = thermo_products()
    os.makedirs(args.out, exist_ok=True)
    cea = Cea()
    try:
        for stem, desc, parts in PROPELLANTS:
            ingredients = [(find_code(recs, n), w) for n, w in parts]
            for pc in CHAMBER_PSIA:
                values, notes = reference(cea, recs, atw, products, stem, desc, ingredients, pc)
                path = os.path.join(args.out, "%s_%dpsia.txt" % (stem, int(pc)))
                write_file(path, desc, ingredients, recs, pc, values, notes)
                print("wrote", os.path.relpath(path, root))
    finally:
        cea.close()


if __name__ == "__main__":
    main()
