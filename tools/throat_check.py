#!/usr/bin/python3
"""Throat figures of every case of the CEA reference tables against NASA CEA.

The table test (tests/calculator/cea_table_test.cpp) holds the chamber
temperature, the impulses, the exit temperatures and the condensed species;
it does not hold the throat. This script runs each case of the family files
alone through a tarvo build, with the default expansion and with the precise
one (option digit 9), and lists the cases whose shifting throat figures are
not sound numbers (asterisks, an isentropic exponent of 0 or less, an
optimum expansion ratio of 0.00 or of 1000 and more, a C* below 100 ft/s) or
whose C* or T* deviate from CEA's throat beyond the tolerance.

    /usr/bin/python3 tools/throat_check.py [--tarvo build/run/tarvo]
        [--dir tests/reference/cea_table] [--tol 0.03] [--all]

CEA's own throat on a boiling plateau of a metal (Li, Mg) can be far off as
well: there its rocket table gives Ae/At below 1 between the chamber and its
throat (Mg/PTFE 70/30 at 3000 psia: 0.899 at Pc/P 1.4), so its printed
throat is not the greatest mass flux of its own isentrope. A deviation alone
is a question, a figure that is not a number is a fault (dashes: the report
says the throat was not found). --all prints every case.
"""

import argparse
import glob
import os
import shutil
import subprocess
import sys
import tempfile

# Performance line columns: IMPULSE, IS EX, T*, P*, C*, ISP*, OPT-EX, D-ISP, A*M, EX-T.
WIDTHS = [7, 8, 8, 8, 8, 8, 8, 7, 9, 7]
KEYS = ["isp", "isex", "tt", "pt", "cstar", "ispt", "optex", "disp", "astm", "ext"]


def field(text):
    try:
        return float(text)
    except ValueError:
        return text.strip()


def performance_lines(report):
    """(frozen, shifting) dicts of the first performance block, or None."""
    at = report.find("IMPULSE   IS EX")
    if at < 0:
        return None
    lines = report[at:].split("\n")[1:3]
    out = []
    for line in lines:
        line = line.rstrip("\r")
        d, a = {}, 0
        for k, w in zip(KEYS, WIDTHS):
            d[k] = field(line[a:a + w])
            a += w
        d["line"] = line[:sum(WIDTHS)]
        out.append(d)
    return out if len(out) == 2 else None


def number(v):
    return "%.6g" % v if isinstance(v, float) else "%s" % v


def user_line(tokens):
    """A case-input user line from a family file's "user HF DENSITY COUNT SYMBOL ... NAME"."""
    hf, dens, rest = tokens[0], tokens[1], tokens[2:]
    pairs = ""
    while len(rest) >= 2 and rest[0].isdigit():
        pairs += "%3d%-2s" % (int(rest[0]), rest[1])
        rest = rest[2:]
    return "%-30s%-30s%5s%6s" % (" ".join(rest), pairs, hf, dens)


def case_file(codes, options, pc, pe, weights, users=()):
    text = "r.txt\nTHROAT\n%5d%5d%5d\n1.\n298.\n.3          0.0         0.0\n%s\n" % (
        len(codes), len(users), 1, options)
    text += "".join("%5d" % c for c in codes) + "\n"
    text += "".join(u + "\n" for u in users)
    # Every number with a decimal point: a case-line number without one
    # is read with six implied decimals.
    text += "".join("%12.6f" % v for v in [pc, pe] + weights) + "\n"
    return text


def run(tarvo, work, text):
    with open(os.path.join(work, "INPUT.DAT"), "w") as f:
        f.write(text)
    report = os.path.join(work, "r.txt")
    if os.path.exists(report):
        os.remove(report)
    subprocess.run([tarvo], cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=600)
    if not os.path.exists(report):
        return None
    with open(report, encoding="latin-1") as f:
        return f.read()


def unsound(s):
    """What is not a sound number among the shifting throat figures."""
    why = []
    for k in ("isex", "tt", "pt", "cstar", "optex", "astm"):
        if not isinstance(s[k], float):
            why.append("%s '%s'" % (k, s[k]))
    if isinstance(s["isex"], float) and s["isex"] <= 0.0:
        why.append("isex %g" % s["isex"])
    if isinstance(s["optex"], float) and (s["optex"] < 0.005 or s["optex"] >= 1000.0):
        why.append("optex %g" % s["optex"])
    if isinstance(s["cstar"], float) and s["cstar"] < 100.0:
        why.append("cstar %g" % s["cstar"])
    return why


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--tarvo", default=os.path.join(root, "build", "run", "tarvo"))
    ap.add_argument("--dir", default=os.path.join(root, "tests", "reference", "cea_table"))
    ap.add_argument("--tol", type=float, default=0.03, help="relative tolerance of C* and T* (default 0.03)")
    ap.add_argument("--all", action="store_true", help="print every case")
    args = ap.parse_args()
    tarvo = os.path.abspath(args.tarvo)
    rundir = os.path.dirname(tarvo)
    work = tempfile.mkdtemp(prefix="throat")
    try:
        for f in ("setup.rix", "RIXCODED.DAF", "JANNAF.DAT"):
            shutil.copy(os.path.join(rundir, f), work)
        counts = {"cases": 0, "default": 0, "precise": 0}
        for path in sorted(glob.glob(os.path.join(args.dir, "*.txt"))):
            codes, users = [], []
            for line in open(path):
                if line.startswith("ingredient "):
                    codes.append(int(line.split()[1]))
                if line.startswith("user "):
                    users.append(user_line(line.split()[1:]))
                if not line.startswith("case "):
                    continue
                tok = line.split()
                kv = dict(t.split("=", 1) for t in tok[2:] if "=" in t)
                if "shifting.cstar" not in kv:
                    continue  # CEA gave no throat
                counts["cases"] += 1
                ions = "1" if kv["ions"] == "1" else "0"
                weights = [float(w) for w in kv["w"].split(",")]
                cstar, tt = float(kv["shifting.cstar"]), float(kv["shifting.throat.T"])
                notes = []
                for method, digit in (("default", ""), ("precise", "1")):
                    report = run(tarvo, work, case_file(codes, "0" + ions + "000000" + digit,
                                                        float(kv["pc"]), float(kv["pe"]), weights, users))
                    perf = performance_lines(report) if report else None
                    if not perf:
                        notes.append("%s: no performance block" % method)
                        counts[method] += 1
                        continue
                    s = perf[1]
                    why = unsound(s)
                    for k, ref in (("cstar", cstar), ("tt", tt)):
                        if isinstance(s[k], float) and ref == ref and abs(s[k] - ref) > args.tol * ref:
                            why.append("%s %+.1f %%" % (k, 100.0 * (s[k] - ref) / ref))
                    if why:
                        counts[method] += 1
                    if why or args.all:
                        notes.append("%s: C* %s T* %s IS EX %s OPT-EX %s%s" % (
                            method, number(s["cstar"]), number(s["tt"]), number(s["isex"]), number(s["optex"]),
                            " (" + ", ".join(why) + ")" if why else ""))
                if notes:
                    print("%-28s CEA C* %s T* %s" % (tok[1], number(cstar), number(tt)))
                    for n in notes:
                        print("    " + n)
        print("%d cases with a CEA throat; %d flagged with the default expansion, %d with the precise one"
              % (counts["cases"], counts["default"], counts["precise"]))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
