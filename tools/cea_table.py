#!/usr/bin/python3
"""NASA CEA reference tables of the broad comparison (tests/reference/cea_table/).

Runs NASA CEA (through Debian's rocketcea package) over families of
propellants made of ingredients of our own database data/RIXCODED.DAF, so
that CEA sees exactly our formulas and heats of formation, and writes one
self-describing text file per family: the ingredients, the tolerances with
their reasons, and one line per case with CEA's figures.

    /usr/bin/python3 tools/cea_table.py [--out DIR] [--large]

--large writes the larger set of bench/cea_table.sh (finer steps of the
composition and more pressures) instead of the committed one.

Each case is two CEA rocket problems from the chamber pressure to the exit
pressure: shifting equilibrium (chamber, throat, exit) and frozen at the
chamber composition (nfz=1). Condensed species are named as in our species
file (data/JANNAF.txt maps NASA's names to ours).
"""

import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cea_reference as ref  # noqa: E402

PRESSURES = [10.0, 100.0, 300.0, 1000.0, 3000.0]
LARGE_PRESSURES = [10.0, 30.0, 100.0, 300.0, 700.0, 1000.0, 2000.0, 3000.0]
EXIT_PSIA = 14.7
LOW_RATIO = 68.0  # chamber below 100 psia: exit at chamber / 68, the ratio of 1000 to 14.7 psia


def exit_psia(pc):
    return EXIT_PSIA if pc >= 100.0 else pc / LOW_RATIO


def biprop(ratios):
    return [("of%g" % r, [r, 1.0]) for r in ratios]


def percent(first, values, rest=None):
    """Compositions with the first ingredient at each percentage; the rest
    share the remainder in the proportions `rest` (one ingredient: all)."""
    out = []
    for p in values:
        if rest is None:
            out.append(("%s%g" % (first, p), [p, 100.0 - p]))
        else:
            tot = sum(rest)
            out.append(("%s%g" % (first, p), [p] + [(100.0 - p) * r / tot for r in rest]))
    return out


def second(comps):
    """The swept ingredient second, so that a zero weight never stands first
    (a first weight of 0 repeats the previous case's weights)."""
    return [(label, [w[1], w[0]] + w[2:]) for label, w in comps]


def fine(lo, hi, step):
    n = int(round((hi - lo) / step))
    return [round(lo + k * step, 6) for k in range(n + 1)]


# Ingredients that are not in our database, given to the calculator as user
# lines of the case input (name, formula pairs, heat of formation cal/g as
# the 5-column field reads it, density lb/in3) and to CEA with the same
# formula and heat of formation.
USER = {
    # Chlorine pentafluoride, liquid at 298.15 K: -60500 cal/mol, CEA's own
    # reactant record in rocketcea (input_cards.py, "CLF5(L)"), over its
    # formula weight 130.445 g/mol; density 1.75 g/cm3 (the liquid near 298 K).
    "CLF5": ("CHLORINE PENTAFLUORIDE", [(1, "CL"), (5, "F")], "-464.", ".06322"),
}


# New families: chamber and exit pressures of each composition, 1 to 10000
# psia, exits down to 0.01 psia.
WIDE = [(1.0, 0.01), (10.0, 0.1), (100.0, 1.0), (1000.0, 14.7), (10000.0, 14.7)]


def mono(label):
    return [(label, [100.0])]


def given(*comps):
    return [(label, list(w)) for label, w in comps]


# Families: (stem, description, codes, compositions, ions, condensed species
# CEA may need to be offered ("insert") when its first estimate fails[,
# (chamber, exit) pressures in psia]). Codes are database codes, or keys of
# USER after them. A composition is (label, weights in grams in the order of
# the codes).
def families(large):
    f = [
        ("lox_lh2", "LOX/LH2 over O/F, fuel-rich to oxidizer-rich", [16, 50],
         biprop(fine(1, 16, 0.5) if large else [1, 2, 3, 4, 5, 6, 8, 10, 16]), 0, []),
        ("lox_rp1", "LOX/RP-1 over O/F, with solid carbon on the fuel-rich side", [16, 51],
         biprop(fine(0.3, 6, 0.1) if large else [0.3, 0.6, 1.0, 1.6, 2.2, 2.6, 3.2, 4.5, 8]), 0, ["C(gr)"]),
        ("lox_ch4", "LOX/CH4 over O/F, with solid carbon on the fuel-rich side", [16, 56],
         biprop(fine(0.3, 8, 0.1) if large else [0.4, 0.8, 1.5, 2.5, 3.2, 3.8, 5, 8]), 0, ["C(gr)"]),
        ("lox_nh3", "LOX/NH3 over O/F, cold fuel-rich exhaust below 298 K", [16, 76],
         biprop(fine(0.2, 2.0, 0.1) if large else [0.244, 0.5, 1.0, 1.4, 2.0]), 0, []),
        ("n2o4_mmh", "N2O4/MMH over O/F", [17, 74],
         biprop(fine(0.3, 6, 0.1) if large else [0.4, 0.8, 1.2, 1.65, 2.2, 3, 5]), 0, ["C(gr)"]),
        ("ap_htpb", "AP/HTPB over the AP percentage", [1, 84],
         percent("ap", fine(55, 95, 1) if large else [60, 70, 80, 85, 90, 95]), 0, ["C(gr)"]),
        ("ap_al_htpb", "AP/Al/HTPB over the aluminium percentage, AP/HTPB 84/16", [1, 160, 84],
         second(percent("al", fine(0, 30, 1) if large else [0, 4, 8, 12, 16, 20, 24, 28], [84, 16])), 0,
         ["AL2O3(L)", "AL2O3(a)", "AL2O3(L) C(gr)"]),
        ("ap_mg_htpb", "AP/Mg/HTPB over the magnesium percentage, AP/HTPB 84/16", [1, 161, 84],
         second(percent("mg", fine(0, 30, 1) if large else [5, 15, 25], [84, 16])), 0, ["MgO(L)", "MgO(cr)"]),
        ("ap_b_htpb", "AP/B/HTPB over the boron percentage, AP/HTPB 84/16", [1, 162, 84],
         second(percent("b", fine(0, 25, 1) if large else [5, 12, 20], [84, 16])), 0, ["B2O3(L)", "BN(b)", "C(gr)", "B2O3(L) C(gr)"]),
        ("mg_ptfe", "Mg/PTFE over the magnesium percentage", [161, 92],
         percent("mg", fine(25, 80, 2.5) if large else [30, 32.5, 40, 50, 55, 60, 65, 70, 75]), 0,
         ["MgF2(L) C(gr) Mg(L)", "Mg(L) C(gr)", "MgF2(L) C(gr)", "MgF2(cr) C(gr)", "C(gr)"]),
        ("al_ptfe", "Al/PTFE over the aluminium percentage", [160, 92],
         percent("al", fine(20, 85, 2.5) if large else [25, 35, 45, 60, 80]), 0, ["AL(L) AL4C3(cr)", "ALF3(cr) C(gr) AL(L)", "AL(L) C(gr)", "C(gr)"]),
        ("mg_kclo4", "Mg/KClO4 over the magnesium percentage", [161, 4],
         percent("mg", fine(20, 75, 2.5) if large else [25, 35, 45, 50, 55, 65, 70, 75]), 0, ["MgO(cr)", "MgO(L)", "MgO(L) KCL(L)"]),
        ("ti_kclo4", "Ti/KClO4 over the titanium percentage", [165, 4],
         percent("ti", fine(20, 70, 2.5) if large else [25, 33, 45, 60]), 0, ["TiO(L)", "TiO2(L)", "Ti4O7(L)", "Ti3O5(L)", "Ti2O3(L)", "KCL(L) TiO(L)"]),
        ("mg_nano3", "Mg/NaNO3 over the magnesium percentage", [161, 8],
         percent("mg", fine(25, 80, 2.5) if large else [30, 45, 55, 65, 75]), 0,
         ["MgO(cr) Mg(L)", "MgO(L)", "MgO(cr)"]),
        ("kno3_sucrose", "KNO3/sucrose over the nitrate percentage", [7, 97],
         percent("kno3", fine(45, 85, 2.5) if large else [50, 60, 65, 70, 80]), 0, ["K2CO3(L)", "C(gr)", "K2CO3(L) C(gr)"]),
        ("li_f2", "Li/F2 with ionised species over the lithium percentage", [167, 26],
         percent("li", fine(10, 70, 2.5) if large else [15, 27, 40, 50, 60, 65, 70]), 1, ["LiF(L)", "LiF(L) Li(L)"]),
        ("ap_al_htpb_ions", "AP/Al/HTPB 68/18/14 with ionised species", [1, 160, 84],
         [("al18", [68.0, 18.0, 14.0])], 1, ["AL2O3(L)"]),
        ("kno3_htpb_al_ions", "KNO3/HTPB/Al 70/15/15 with ionised species", [7, 84, 160],
         [("al15", [70.0, 15.0, 15.0])], 1, ["AL2O3(L)", "K2CO3(L)", "AL2O3(L) K2CO3(L)"]),
    ]
    w = WIDE
    f += [
        # Monopropellants.
        ("mono_n2h4", "hydrazine monopropellant", [73], mono("n2h4"), 0, [], w),
        ("mono_h2o2", "hydrogen peroxide monopropellant over the peroxide percentage", [22, 178],
         percent("h2o2", [85, 90, 98]), 0, [], w),
        ("mono_n2o", "nitrous oxide monopropellant", [18], mono("n2o"), 0, [], w),
        ("mono_nm", "nitromethane monopropellant", [106], mono("nm"), 0, ["C(gr)"], w),
        ("han_blend", "HAN/methanol/water blends (with ammonium nitrate)", [13, 72, 178, 2],
         given(("han69", [69.15, 15.46, 14.80, 0.59]), ("han80", [80.0, 8.0, 11.5, 0.5])), 0, [], w),
        # Storable bipropellants with hydrazines and alcohols.
        ("n2o4_n2h4", "N2O4/N2H4 over O/F", [17, 73], biprop([0.8, 1.1, 1.4, 2.0]), 0, [], w),
        ("n2o4_udmh", "N2O4/UDMH over O/F", [17, 75], biprop([1.2, 2.1, 2.6, 3.5]), 0, ["C(gr)"], w),
        ("irfna_udmh", "IRFNA/UDMH over O/F", [20, 75], biprop([1.6, 2.6, 3.2, 4.0]), 0, ["C(gr)"], w),
        ("n2o4_ethanol", "N2O4/ethanol over O/F", [17, 71], biprop([1.0, 1.8, 2.5]), 0, ["C(gr)"], w),
        ("h2o2_ethanol", "90 % H2O2/ethanol over O/F", [24, 71], biprop([3.0, 4.5, 6.0]), 0, ["C(gr)"], w),
        # Fluorine oxidizers.
        ("f2_n2h4", "F2/N2H4 over O/F", [26, 73], biprop([1.0, 1.8, 2.3, 3.0]), 0, [], w),
        ("f2_ch4", "F2/CH4 over O/F", [26, 56], biprop([2.0, 3.5, 4.5, 6.0]), 0, ["C(gr)"], w),
        ("of2_ch4", "OF2/CH4 over O/F", [28, 56], biprop([2.5, 4.0, 5.5]), 0, ["C(gr)"], w),
        ("of2_c3h8", "OF2/propane over O/F", [28, 58], biprop([2.5, 3.5, 5.0]), 0, ["C(gr)"], w),
        ("nf3_n2h4", "NF3/N2H4 over O/F", [29, 73], biprop([1.5, 2.5, 3.2]), 0, [], w),
        ("clf5_n2h4", "ClF5/N2H4 over O/F (ClF5 a user line)", [73, "CLF5"],
         second(biprop([1.5, 2.3, 2.8, 3.5])), 0, [], w),
        ("clf5_ch4", "ClF5/CH4 over O/F (ClF5 a user line)", [56, "CLF5"],
         second(biprop([3.0, 4.5, 6.0])), 0, ["C(gr)"], w),
        # LOX with boron and HTPB.
        ("lox_b_htpb", "LOX/B/HTPB, fuel boron/HTPB 40/60 over O/F", [16, 162, 84],
         [("of%g" % r, [r * 100.0, 40.0, 60.0]) for r in (1.2, 1.8, 2.4)], 0,
         ["B2O3(L)", "C(gr)", "BN(cr)", "B2O3(L) C(gr)"], w),
        # Nitrate/sugar and black powder.
        ("kno3_sorbitol", "KNO3/sorbitol over the nitrate percentage", [7, 99],
         percent("kno3", [55, 65, 70, 75]), 0, ["K2CO3(L)", "C(gr)", "K2CO3(L) C(gr)"], w),
        ("kno3_dextrose", "KNO3/dextrose over the nitrate percentage", [7, 98],
         percent("kno3", [55, 65, 70, 75]), 0, ["K2CO3(L)", "C(gr)", "K2CO3(L) C(gr)"], w),
        ("black_powder", "black powder KNO3/graphite/sulfur", [7, 104, 105],
         given(("bp751510", [75, 15, 10]), ("bp701812", [70, 18, 12]), ("bp651520", [65, 15, 20])), 0,
         ["K2CO3(L)", "K2S(L)", "K2SO4(L)", "K2CO3(L) K2S(L)", "K2S(L) C(gr)", "K2SO4(L) K2CO3(L)"], w),
        # Nitramine, dinitramide and azide composites.
        ("an_mg", "AN/Mg over the nitrate percentage", [2, 161],
         percent("an", [60, 70, 80, 90]), 0, ["MgO(cr)", "MgO(L)"], w),
        ("adn_gap_al", "ADN/GAP/Al", [14, 132, 160],
         given(("a701515", [70, 15, 15]), ("a602020", [60, 20, 20]), ("a75205", [75, 20, 5])), 0,
         ["AL2O3(L)", "AL2O3(a)"], w),
        ("hmx_gap_al", "HMX/GAP/Al", [121, 132, 160],
         given(("h701515", [70, 15, 15]), ("h602515", [60, 25, 15]), ("h75205", [75, 20, 5])), 0,
         ["AL2O3(L)", "AL2O3(a)", "AL2O3(L) C(gr)"], w),
        ("rdx_htpb_al", "RDX/HTPB/Al", [120, 84, 160],
         given(("r701515", [70, 15, 15]), ("r602020", [60, 20, 20]), ("r80128", [80, 12, 8]),
               ("r503020", [50, 30, 20])), 0,
         ["AL2O3(L)", "AL2O3(a)", "AL2O3(L) C(gr)", "AL2O3(a) C(gr)", "C(gr)"], w),
        ("cl20_gap", "CL-20/GAP over the CL-20 percentage", [122, 132],
         percent("cl20", [60, 75, 85]), 0, ["C(gr)"], w),
        ("cl20_htpb", "CL-20/HTPB over the CL-20 percentage", [122, 84],
         percent("cl20", [80, 88, 92]), 0, ["C(gr)"], w),
        # Perchlorate composites with metals.
        ("kclo4_al_htpb", "KClO4/Al/HTPB", [4, 160, 84],
         given(("k701515", [70, 15, 15]), ("k602020", [60, 20, 20]), ("k751015", [75, 10, 15])), 0,
         ["AL2O3(L)", "KCL(L)", "AL2O3(L) KCL(L)", "AL2O3(a)"], w),
        ("ap_zr_htpb", "AP/Zr/HTPB", [1, 164, 84],
         given(("z701515", [70, 15, 15]), ("z602515", [60, 25, 15]), ("z504010", [50, 40, 10])), 0,
         ["ZrO2(L)", "ZrO2(III)", "ZrO2(II)", "ZrO2(L) C(gr)"], w),
        # Thermites and pyrotechnics.
        ("fe2o3_al", "Fe2O3/Al thermite over the aluminium percentage", [160, 170],
         percent("al", [20, 25.3, 30]), 0,
         ["AL2O3(L) Fe(L)", "AL2O3(L)", "Fe(L)", "AL2O3(a) Fe(L)"], w + [(100.0, 0.01)]),
        ("cuo_al", "CuO/Al thermite over the aluminium percentage", [160, 171],
         percent("al", [15, 18.5, 26, 35]), 0,
         ["AL2O3(L) Cu(L)", "AL2O3(L)", "Cu(L)", "AL2O3(a) Cu(L)"], w + [(100.0, 0.01)]),
        # (Zn/S is not here: NASA's data hold no zinc sulfide, so CEA finds the
        # mixture unreacted at a few kelvin.)
        ("sr_nitrate_mg", "Sr(NO3)2/Mg over the magnesium percentage", [161, 12],
         percent("mg", [30, 40, 50, 60]), 0, ["MgO(cr)", "MgO(L)", "SrO(L)", "MgO(L) SrO(L)", "MgO(cr) SrO(cr)"], w),
        ("mg_viton", "Mg/fluoroelastomer (Viton A) over the magnesium percentage", [161, 93],
         percent("mg", [30, 40, 50, 60, 70]), 0,
         ["MgF2(L)", "MgF2(L) C(gr)", "MgF2(cr) C(gr)", "C(gr)", "MgF2(L) Mg(L)"], w + [(10000.0, 0.1)]),
    ]
    return f


# Tolerances written into every file: (quantity, kind, value, why).
TOLERANCES = [
    ("chamber.T", "rel", 0.003,
     "Shomate refit of NASA's data (G within 5 cal/mol), a pruned species set and single precision: a few K"),
    ("shifting.isp", "rel", 0.005, "impulse from the enthalpy drop of the balanced exit state"),
    ("shifting.exit.T", "rel", 0.01, "isentrope from refitted data; condensed phases change near the exit"),
    ("frozen.isp", "rel", 0.005, "as shifting.isp, along the chamber composition"),
    ("frozen.exit.T", "rel", 0.01, "as shifting.exit.T, along the chamber composition"),
    ("condensed.trace", "abs", 1e-4,
     "a condensed species below this mole fraction present in one and absent in the other is near its "
     "appearance limit, within the temperature tolerance"),
    ("condensed.amount", "abs", 0.005,
     "mole fraction of a condensed species present in both: it follows the temperature within its tolerance "
     "(measured worst of the agreeing cases 0.0033, MgO(L) beside MgO(cr) at the melting plateau)"),
    ("condensed.boundary", "rel", 0.003,
     "the same compound in another phase is accepted when the chamber temperature is this close to the "
     "boundary between the phases (the temperature tolerance)"),
]


def species_names(root):
    """NASA name -> our name, from the listing of our species file."""
    names = {}
    for line in open(os.path.join(root, "data", "JANNAF.txt"), encoding="latin-1"):
        t = line.split()
        if len(t) > 4 and t[0].isdigit() and t[2] in ("G", "C"):
            names[t[3]] = t[1]
    return names


def number(tok):
    tok = tok.replace(" ", "")
    m = re.match(r"^(-?[0-9.]+)([-+][0-9]+)$", tok)
    if m:
        return float(m.group(1)) * 10.0 ** int(m.group(2))
    return float(tok)


def rows_of(text, heading):
    """Property and performance rows (label -> columns) and mole fractions
    (name -> columns) of the rocket table after `heading`; None if absent."""
    if heading not in text:
        return None, None
    rows, fractions = {}, {}
    in_fr = False
    for line in text[text.index(heading):].split("\n"):
        if "MOLE FRACTIONS" in line:
            in_fr = True
            continue
        if in_fr and ("THERMODYNAMIC PROPERTIES FITTED" in line or "PRODUCTS WHICH WERE" in line):
            break
        if len(line) < 20:
            continue
        label = line[:16].strip()
        try:
            cols = []
            for k in range(16 if in_fr else 16, len(line), 9):
                f = line[k:k + 9].strip()
                cols.append(number(f) if f else None)
        except ValueError:
            continue
        if not label or not any(c is not None for c in cols):
            continue
        if in_fr:
            fractions[label.lstrip("*")] = cols
        else:
            rows.setdefault(label, cols)
    return rows, fractions


class CeaFailed(Exception):
    pass


def run_problem(cea, cards, prob, extra):
    """One CEA problem with the extra cards (an insert line or none)."""
    heading = ("THEORETICAL ROCKET PERFORMANCE ASSUMING EQUILIBRIUM" if "equilibrium" in prob
               else "THEORETICAL ROCKET PERFORMANCE ASSUMING FROZEN")
    out = cea.run(cards + [prob] + extra + ["output calories trace=1e-10", "end"])
    rows, fr = rows_of(out, heading)
    if rows and "T, K" in rows:
        return rows, fr
    raise CeaFailed(prob)


def complete(rows):
    return len(rows["T, K"]) > 2 and rows["T, K"][2] is not None


def solve(cea, cards, prob, inserts):
    """CEA's answer, trusted only when it does not depend on the start: the
    problem is run plainly and with each of the family's condensed species
    sets offered ("insert"); of the runs that reach the exit, all must agree
    on the chamber temperature within 0.05 %. Returns (rows, fractions,
    extra cards used); CeaFailed if no run succeeds or they disagree."""
    runs = []
    for extra in [[]] + [["insert " + i] for i in inserts]:
        try:
            rows, fr = run_problem(cea, cards, prob, extra)
        except CeaFailed:
            continue
        t = rows["T, K"]
        if t[0] is None or t[0] < 300.0 or any(x is not None and x <= 0 for x in t):
            continue  # not a solution (CEA can stop at a state of a few kelvin)
        runs.append((rows, fr, extra))
    if not runs:
        raise CeaFailed("no solution")
    full = [r for r in runs if complete(r[0])]
    if full:
        t = [r[0]["T, K"][0] for r in full]
        if max(t) - min(t) > 5e-4 * min(t):
            raise CeaFailed("chamber temperature depends on the start: %s" % t)
        return full[0]
    return runs[0]


def one_case(cea, recs, atw, products, names, codes, weights, pc, pe, ions, inserts):
    ingredients = [(c, w) for c, w in zip(codes, weights) if w > 0]
    cards = ["reac"] + ref.reactant_cards(recs, ingredients, atw)
    ion = " ions" if ions else ""
    eq = "prob case=eq rocket equilibrium%s p,psia=%.4f pi/p=%.8f" % (ion, pc, pc / pe)
    fz = "prob case=fz rocket frozen nfz=1%s p,psia=%.4f pi/p=%.8f" % (ion, pc, pc / pe)
    rows, fr, extra = solve(cea, cards, eq, inserts)
    inserted = bool(extra)
    v = {}
    v["chamber.T"] = rows["T, K"][0]
    shifting = None
    if complete(rows) and "Isp, LB-SEC/LB" in rows:
        if "CSTAR, FT/SEC" in rows:
            v["shifting.throat.T"] = rows["T, K"][1]
            v["shifting.cstar"] = rows["CSTAR, FT/SEC"][1]
        v["shifting.isp"] = rows["Isp, LB-SEC/LB"][2]
        v["shifting.exit.T"] = rows["T, K"][2]
    else:
        shifting = "shifting=stopped"  # CEA found no exit state
    cond = []
    exit_cond = []
    for name, cols in fr.items():
        if name not in products:
            ref.fail("species %s is not in thermo.inp" % name)
        if products[name][0]:
            continue
        ours = names.get(name, "?" + name)  # '?': a NASA species our file lacks
        if (cols[0] or 0) > 0:
            cond.append((ours, cols[0]))
        if len(cols) > 2 and (cols[2] or 0) > 0:
            exit_cond.append((ours, cols[2]))
    frozen = "frozen=none"
    try:
        frows, _ = run_problem(cea, cards, fz, extra)
        if complete(frows) and "Isp, LB-SEC/LB" in frows:
            v["frozen.isp"] = frows["Isp, LB-SEC/LB"][2]
            v["frozen.exit.T"] = frows["T, K"][2]
            frozen = None
        else:
            frozen = "frozen=stopped"  # CEA stopped: a frozen condensed species far below its data
    except CeaFailed:
        frozen = "frozen=failed"
    return pe, v, cond, exit_cond, (frozen, shifting), inserted


def condensed_ranges(root):
    """Our name -> lowest temperature of its records (a phase may be several)."""
    low = {}
    for line in open(os.path.join(root, "data", "JANNAF.txt"), encoding="latin-1"):
        t = line.split()
        if len(t) > 4 and t[0].isdigit() and t[2] == "C":
            m = re.search(r"(\d+\.\d+)-\s*(\d+\.\d+)\s+(\d+\.\d+)-\s*(\d+\.\d+)", line)
            if m:
                name = t[1]
                low[name] = min(low.get(name, 1e9), float(m.group(1)))
    return low


def points_of(fam, pressures):
    """(chamber, exit) pressures of a family's compositions."""
    if len(fam) > 6:
        return fam[6]
    return [(pc, exit_psia(pc)) for pc in pressures]


def write_family(path, fam, lines, dropped):
    stem, desc, codes, comps, ions = fam[:5]
    with open(path, "w") as f:
        f.write("# NASA CEA reference table: %s\n" % desc)
        f.write("# Made by tools/cea_table.py; do not edit by hand.\n")
        f.write("# Reactants are our database records; CEA was given their formulas and heats of\n")
        f.write("# formation (cal/g times CEA's formula weight), at 298.15 K. A case is kept only if\n")
        f.write("# CEA's answer does not depend on its start: run plainly and with each set of the\n")
        f.write("# family's condensed species offered, every run that reaches the exit agrees on the\n")
        f.write("# chamber temperature within 0.05 %.\n")
        f.write("# Each case: CEA rocket problems from the chamber to the exit pressure, shifting\n")
        if len(fam) > 6:
            f.write("# equilibrium and frozen at the chamber composition. Chamber/exit psia: %s.\n"
                    % ", ".join("%g/%g" % p for p in fam[6]))
            f.write("# Units: psia, K, s.\n")
        else:
            f.write("# equilibrium and frozen at the chamber composition. Exit 14.7 psia, or chamber/68\n")
            f.write("# below 100 psia. Units: psia, K, s.\n")
        f.write("# condensed= the condensed species at the chamber (our names, CEA's mole fractions);\n")
        f.write("# exit.condensed= those at the shifting exit; a name starting with '?' is a NASA\n")
        f.write("# species our species file lacks. frozen=stopped: CEA stopped the frozen expansion\n")
        f.write("# (a frozen condensed species far below its data), frozen=phase: a frozen condensed\n")
        f.write("# species leaves its data before the exit (our calculator then hands it to another\n")
        f.write("# phase, CEA keeps it), so the frozen figures are not compared. inserted=1: CEA\n")
        f.write("# needed condensed species offered to start. shifting=stopped: CEA gave\n")
        f.write("# no shifting exit state (only the chamber is compared). frozen=below200,\n")
        f.write("# shifting=below200: CEA's exit is below 200 K, where its gas data end; not compared.\n")
        if any(isinstance(c, str) for c in codes):
            f.write("# user HF DENSITY COUNT SYMBOL ... NAME: an ingredient given as a user line of the\n")
            f.write("# case input (heat of formation cal/g and density lb/in3 as its fields hold them),\n")
            f.write("# after the database ingredients; CEA was given the same formula and heat.\n")
        f.write("# Lines: source | family | ingredient CODE NAME | tolerance QUANTITY rel|abs VALUE WHY |\n")
        f.write("#   case ID pc=PSIA pe=PSIA ions=0|1 w=GRAMS,... KEY=VALUE ...\n")
        f.write("source NASA CEA (CEA2, 18 Oct 2002) via rocketcea %s, thermo.lib of that package\n"
                % ref.rocketcea.__version__)
        f.write("family %s %s\n" % (stem, desc))
        for c in codes:
            if isinstance(c, str):
                name, pairs, hf, dens = USER[c]
                f.write("user %s %s %s %s\n" % (hf, dens, " ".join("%d %s" % p for p in pairs), name))
            else:
                f.write("ingredient %d %s\n" % (c, RECS[c][0]))
        for q, kind, val, why in TOLERANCES:
            f.write("tolerance %s %s %g %s\n" % (q, kind, val, why))
        for d in dropped:
            f.write("# dropped %s: CEA found no solution\n" % d)
        for line in lines:
            f.write(line + "\n")


RECS = {}


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap.add_argument("--out", default=os.path.join(root, "tests", "reference", "cea_table"))
    ap.add_argument("--large", action="store_true")
    ap.add_argument("--only", help="comma-separated family stems to write (default: all)")
    args = ap.parse_args()
    only = set(args.only.split(",")) if args.only else None
    RECS.update(ref.read_database(os.path.join(root, "data", "RIXCODED.DAF")))
    for key, (name, pairs, hf, dens) in USER.items():
        RECS[key] = (name, pairs, float(hf), float(dens))
    atw = ref.cea_atomic_weights()
    products = ref.thermo_products()
    names = species_names(root)
    lows = condensed_ranges(root)
    os.makedirs(args.out, exist_ok=True)
    pressures = LARGE_PRESSURES if args.large else PRESSURES
    cea = ref.Cea()
    total = 0
    try:
        for fam in families(args.large):
            stem, desc, codes, comps, ions, inserts = fam[:6]
            if only is not None and stem not in only:
                continue
            lines, dropped = [], []
            for label, weights in comps:
                for pc, pe in points_of(fam, pressures):
                    cid = "%s.%s.p%g" % (stem, label, pc)
                    if len(fam) > 6:
                        cid += "-%g" % pe  # the exit too: a family may have two for one chamber
                    try:
                        pe, v, cond, exit_cond, frozen, inserted = one_case(
                            cea, RECS, atw, products, names, codes, weights, pc, pe, ions, inserts)
                    except CeaFailed as e:
                        dropped.append(cid)
                        if os.environ.get("CEA_TABLE_VERBOSE"):
                            print("dropped", cid, e)
                        continue
                    frozen, shifting = frozen
                    # Below 200 K CEA extrapolates its gas data (they begin at 200 K): no reference.
                    if frozen is None and v["frozen.exit.T"] < 200.0:
                        frozen = "frozen=below200"
                    if shifting is None and v["shifting.exit.T"] < 200.0:
                        shifting = "shifting=below200"
                        for k in ("shifting.isp", "shifting.exit.T"):
                            del v[k]
                    if frozen is None:
                        # Our frozen expansion keeps a condensed phase only within its data.
                        if any(v["frozen.exit.T"] < lows.get(n, 0.0) for n, _ in cond):
                            frozen = "frozen=phase"
                    toks = ["case", cid, "pc=%g" % pc, "pe=%.6g" % pe, "ions=%d" % ions,
                            "w=" + ",".join("%.6g" % w for w in weights)]
                    for k in ("chamber.T", "shifting.isp", "shifting.exit.T", "frozen.isp", "frozen.exit.T",
                              "shifting.cstar", "shifting.throat.T"):
                        if k in v and (frozen is None or not k.startswith("frozen.")):
                            toks.append("%s=%.7g" % (k, v[k]))
                    toks.append("condensed=" + (",".join("%s:%.4g" % c for c in cond) or "-"))
                    toks.append("exit.condensed=" + (",".join("%s:%.4g" % c for c in exit_cond) or "-"))
                    if frozen:
                        toks.append(frozen)
                    if shifting:
                        toks.append(shifting)
                    if inserted:
                        toks.append("inserted=1")
                    lines.append(" ".join(toks))
            path = os.path.join(args.out, stem + ".txt")
            write_family(path, fam, lines, dropped)
            total += len(lines)
            print("wrote %s: %d cases%s" % (os.path.relpath(path, root), len(lines),
                                             ", %d dropped" % len(dropped) if dropped else ""))
    finally:
        cea.close()
    print("%d cases" % total)


if __name__ == "__main__":
    main()
