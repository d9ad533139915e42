#!/usr/bin/env python3
"""Builds the ingredient database RIXCODED.DAF and its listing INGREDIENTS.md
from the readable source table ingredients.tsv.

usage: build_ingredients.py SOURCE.tsv OUT.DAF OUT.md

Each database record is 80 columns plus a LF line end (81 bytes):
  1-9    code, right-aligned (for people reading the file; the calculator skips it)
  10-39  name (A30)
  40-69  six (I3,A2) pairs: atom count, element symbol (unused pairs blank)
  70-74  heat of formation, cal/g (F5.0)
  75-80  density, lb/in3 (F6.0)
Record n holds code n; codes without an ingredient get the name "(UNUSED)" and
no formula, so that a case naming one is refused as an empty formula.
"""
import sys

# Conventional atomic weights (IUPAC), the same set NASA Glenn used for the
# molecular weights in thermo.inp, so heats per gram agree with NASA's.
ATOMIC_WEIGHT = {
    'H': 1.00794, 'HE': 4.002602, 'LI': 6.941, 'BE': 9.012182, 'B': 10.811,
    'C': 12.0107, 'N': 14.0067, 'O': 15.9994, 'F': 18.9984032, 'NA': 22.98977,
    'MG': 24.305, 'AL': 26.981538, 'SI': 28.0855, 'P': 30.973761, 'S': 32.065,
    'CL': 35.453, 'K': 39.0983, 'CA': 40.078, 'TI': 47.867, 'CR': 51.9961,
    'FE': 55.845, 'NI': 58.6934, 'CU': 63.546, 'ZN': 65.39, 'SR': 87.62,
    'ZR': 91.224, 'BA': 137.327,
}
CAL = 4.184                      # J per thermochemical calorie
LB_IN3_PER_G_CM3 = 16.387064 / 453.59237   # (cm3 per in3) / (g per lb)
MAX_COUNT = 999                  # I3 field
MAX_PAIRS = 6                    # element slots of a record
RATIO_LIMIT = 0.002              # atom ratios of a scaled formula stay within 0.2 %
RATIO_GOOD = 0.0005              # first (smallest) scaling this good is taken


def fail(msg):
    sys.exit('build_ingredients: ' + msg)


def parse_formula(text, where):
    tok = text.split()
    if len(tok) % 2:
        fail(f'{where}: formula needs symbol/count pairs: {text!r}')
    pairs = []
    for i in range(0, len(tok), 2):
        sym, cnt = tok[i].upper(), float(tok[i + 1])
        if sym not in ATOMIC_WEIGHT:
            fail(f'{where}: unknown element {sym}')
        if cnt <= 0:
            fail(f'{where}: count must be positive')
        pairs.append((sym, cnt))
    return pairs


def weight(pairs):
    return sum(ATOMIC_WEIGHT[s] * n for s, n in pairs)


def hf_cal_per_g(value, unit, pairs, where):
    mw = weight(pairs)
    if unit == 'J/mol':
        return value / CAL / mw
    if unit == 'kJ/mol':
        return value * 1000.0 / CAL / mw
    if unit == 'kcal/mol':
        return value * 1000.0 / mw
    if unit == 'kJ/kg':
        return value / CAL
    if unit == 'cal/g':
        return value
    fail(f'{where}: unknown unit {unit}')


def ratio_error(ints, exact):
    """Largest relative error of any atom ratio of the integer formula."""
    worst = 0.0
    for a in range(len(exact)):
        for b in range(len(exact)):
            if a != b:
                r = (ints[a] / ints[b]) / (exact[a] / exact[b])
                worst = max(worst, abs(r - 1.0))
    return worst


def integer_formula(pairs, where):
    """Integer counts of at most three digits with the atom ratios of pairs."""
    exact = [n for _, n in pairs]
    if all(abs(n - round(n)) < 1e-9 for n in exact) and max(exact) <= MAX_COUNT:
        return [(s, int(round(n))) for s, n in pairs], 0.0
    smallest = min(exact)
    best = None
    for c in range(1, MAX_COUNT + 1):
        scale = c / smallest
        ints = [max(1, int(round(n * scale))) for n in exact]
        if max(ints) > MAX_COUNT:
            break
        err = ratio_error(ints, exact)
        if best is None or err < best[1]:
            best = (ints, err)
        if err <= RATIO_GOOD:
            break
    if best is None or best[1] > RATIO_LIMIT:
        fail(f'{where}: no integer formula within {RATIO_LIMIT:.1%}')
    return [(s, n) for (s, _), n in zip(pairs, best[0])], best[1]


def fortran_f(value, width, max_decimals):
    """Shortest-rounding text of value that fits an Fw.0 input field."""
    if value == 0:
        return '0.'.rjust(width)
    for d in range(max_decimals, -1, -1):
        s = f'{value:.{d}f}'
        if d == 0:
            s += '.'
        s = s.replace('-0.', '-.') if s.startswith('-0.') else s
        s = s[1:] if s.startswith('0.') else s
        if len(s) <= width:
            return s.rjust(width)
    s = f'{value:.0f}'
    if len(s) <= width:
        return s.rjust(width)
    fail(f'value {value} does not fit a field of {width}')


class Item:
    pass


def read_table(path):
    items = {}
    order = []
    for lineno, line in enumerate(open(path, encoding='ascii'), 1):
        line = line.rstrip('\n')
        if not line.strip() or line.startswith('#'):
            continue
        f = line.split('\t')
        if len(f) != 8:
            fail(f'{path}:{lineno}: expected 8 tab-separated fields, found {len(f)}')
        it = Item()
        it.key, it.name, it.formula, it.hf, it.unit, it.density, it.thermo, it.source = f
        it.where = f'{path}:{lineno}'
        if len(it.name) > 30:
            fail(f'{it.where}: name longer than 30 characters')
        if it.key in items:
            fail(f'{it.where}: duplicate key {it.key}')
        items[it.key] = it
        order.append(it.key)
    return items, order


def resolve(items, key, stack=()):
    """Fills exact atoms per gram, heat of formation (cal/g) and density."""
    it = items[key]
    if hasattr(it, 'atoms_per_g'):
        return it
    if key in stack:
        fail(f'{it.where}: mixture refers to itself')
    if it.formula.startswith(('0', '1', '2', '3', '4', '5', '6', '7', '8', '9')):
        atoms, hf, vol, total = {}, 0.0, 0.0, 0.0
        order = []
        for term in it.formula.split('+'):
            pct, ref = term.split()
            pct = float(pct)
            ref = ref[1:] if ref.startswith('#') else ref
            if ref not in items:
                fail(f'{it.where}: unknown component {ref}')
            c = resolve(items, ref, stack + (key,))
            for s, n in c.atoms_per_g:
                if s not in atoms:
                    order.append(s)
                    atoms[s] = 0.0
                atoms[s] += pct * n
            hf += pct * c.hf_cal_g
            vol += pct / c.density_gcc
            total += pct
        it.atoms_per_g = [(s, atoms[s] / total) for s in order]
        it.hf_cal_g = hf / total
        it.density_gcc = total / vol if it.density == 'ideal' else float(it.density)
        it.exact = [(s, n * 100.0) for s, n in it.atoms_per_g]   # per 100 g
    else:
        pairs = parse_formula(it.formula, it.where)
        mw = weight(pairs)
        it.hf_cal_g = hf_cal_per_g(float(it.hf), it.unit, pairs, it.where)
        it.atoms_per_g = [(s, n / mw) for s, n in pairs]
        it.density_gcc = float(it.density)
        it.exact = pairs
    if len(it.exact) > MAX_PAIRS:
        fail(f'{it.where}: more than {MAX_PAIRS} elements')
    return it


def record(code, it):
    if it is None:
        body = f'{code:9d}' + '(UNUSED)'.ljust(30) + ' ' * 30 + ' ' * 11
    else:
        pairs = ''.join(f'{n:3d}{s:<2s}' for s, n in it.ints)
        pairs = pairs.ljust(30)
        body = (f'{code:9d}' + it.name.ljust(30) + pairs
                + fortran_f(it.hf_cal_g, 5, 3)
                + fortran_f(it.density_gcc * LB_IN3_PER_G_CM3, 6, 5))
    assert len(body) == 80, body
    return body + '\n'


def main():
    if len(sys.argv) != 4:
        fail('usage: build_ingredients.py SOURCE.tsv OUT.DAF OUT.md')
    src, daf, md = sys.argv[1:]
    items, order = read_table(src)
    codes = {}
    for key in order:
        it = resolve(items, key)
        it.ints, it.ratio_err = integer_formula(it.exact, it.where)
        if not key.startswith('*'):
            if not key.isdigit() or int(key) < 1:
                fail(f'{it.where}: code must be a positive number or *KEY')
            codes[int(key)] = it
    last = max(codes)
    with open(daf, 'w', encoding='ascii', newline='\n') as out:
        for code in range(1, last + 1):
            out.write(record(code, codes.get(code)))
    with open(md, 'w', encoding='ascii', newline='\n') as out:
        out.write('# Ingredient database RIXCODED.DAF\n\n')
        out.write('Generated by `tools/build_ingredients.py` from `data/ingredients.tsv`; '
                  'edit the table and rebuild, never the database by hand.\n\n')
        out.write('Codes: 1-49 oxidizers, 50-119 fuels and binders, 120-159 energetic '
                  'ingredients, 160-199 metals and additives. Codes without an ingredient '
                  'hold a record named "(UNUSED)" with an empty formula.\n\n')
        out.write('Heats of formation are cal/g at 298.15 K (cryogens: the liquid at its '
                  'normal boiling point, as NASA gives them), densities lb/in3 (g/cm3 in '
                  'brackets). Mixtures are ideal: mass-weighted heats of formation. '
                  'Formulas with non-integer counts are scaled to integers of at most '
                  'three digits; the last column gives the largest atom-ratio error of '
                  'that scaling.\n\n')
        out.write('| Code | Name | Formula | Hf cal/g | Density lb/in3 (g/cm3) | '
                  'NASA entry | Ratio err | Source |\n')
        out.write('|---:|---|---|---:|---|---|---:|---|\n')
        for code in sorted(codes):
            it = codes[code]
            formula = ' '.join(f'{s}{n}' for s, n in it.ints)
            hf = fortran_f(it.hf_cal_g, 5, 3).strip()
            dens = fortran_f(it.density_gcc * LB_IN3_PER_G_CM3, 6, 5).strip()
            thermo = it.thermo if it.thermo != '-' else ''
            if it.formula[0].isdigit():
                src_text = f'mixture {it.formula}; {it.source}'
            else:
                src_text = f'{it.hf} {it.unit}; {it.source}'
            out.write(f'| {code} | {it.name} | {formula} | {hf} | {dens} '
                      f'({it.density_gcc:g}) | {thermo} | {it.ratio_err:.3%} | '
                      f'{src_text} |\n')
        comps = [items[k] for k in order if k.startswith('*')]
        if comps:
            out.write('\nComponents used only inside mixtures:\n\n')
            out.write('| Key | Name | Formula | Hf cal/g | Source |\n|---|---|---|---:|---|\n')
            for it in comps:
                formula = ' '.join(f'{s}{n:g}' for s, n in it.exact)
                out.write(f'| {it.key} | {it.name} | {formula} | {it.hf_cal_g:.1f} | '
                          f'{it.hf} {it.unit}; {it.source} |\n')


if __name__ == '__main__':
    main()
