#!/usr/bin/python3
"""tarvo's speed per propellant family against NASA CEA's, measured in one run.

    /usr/bin/python3 bench/families.py [--build DIR[@N][:METHOD]]... [--rounds N]
                                       [--cases N,...] [--cea-seconds S] [--sweep]
                                       [--profile] [--markdown]

For each propellant of the CEA reference set (tools/cea_reference.py):
  - tarvo as a user runs it, process start, data files and report included,
    on a case file of --cases full cases (100 by default; a list such as
    100,1000 gives a table for each; shifting and frozen expansion to 14.7
    psia, no nozzle table), chamber pressures 300..1000 psia taken
    alternately from the low and the high end (as bench/end_to_end.sh writes
    them);
  - NASA CEA's rocket problem, one per case (rocket equilibrium frozen
    nfz=1: one chamber, the shifting and the frozen expansion), with its
    data loaded, timed as bench/cea_peer.py times it.
The two alternate family by family for --rounds rounds, so both see the same
load of the machine; the medians of the rates are printed, and the median
of the rounds' ratios (each round's tarvo rate over its CEA rate). With several
--build options every build's tarvo runs in each round (one column each), so
builds are compared in the same run too. A build given as DIR@N runs its
tarvo with TARVO_THREADS=N (N = 1: every case in one thread, as tarvo ran
before its expansions went to threads of their own); DIR:precise runs the
precise method (option digit 9), DIR:default+table and DIR:precise+table
add the nozzle table; CPU seconds (user and system, of tarvo and its
threads) are printed beside the wall-clock rates.

--sweep adds the wall time of lupra -noscr on the mode 2 sweep of
100 x 100 cases (aluminium by HTPB in AP / Al / HTPB, as end_to_end.sh runs
it). --profile adds the five functions with the most instructions (self
cost, under valgrind's callgrind) of tarvo on the 1000-case aluminium sweep
that lupra writes for AP / Al / HTPB. Everything runs in scratch directories.
"""

import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
import cea_peer  # noqa: E402
from cea_peer import ref  # noqa: E402

DATA = ("setup.rix", "RIXCODED.DAF", "JANNAF.DAT")


MODE1_1000 = """# Mode 1: aluminium in AP / Al / HTPB at 7 MPa, 1000 values.
1
7.0
160 0 24.9875 0.025
2
1 84
84 16
"""
MODE2_100 = """# Mode 2: aluminium by HTPB, 100 x 100, ammonium perchlorate the rest.
2
7.0
160 10 19.95 0.1
84 9 13.975 0.05
1
1 100
"""


def scratch(run, work, name, programs=()):
    d = os.path.join(work, name)
    os.makedirs(d)
    for f in DATA + tuple(programs):
        shutil.copy2(os.path.join(run, f), d)
    return d


def ingredients(stem):
    out = []
    with open(os.path.join(ROOT, "tests", "reference", stem + "_1000psia.txt")) as f:
        for line in f:
            t = line.split()
            if t and t[0] == "ingredient":
                out.append((int(t[1]), t[2] if "." in t[2] else t[2] + "."))
    return out


def case_file(stem, cases, method=""):
    """`cases` cases of the family; method "precise" sets option digit 9,
    "+table" (either method) the nozzle table (digit 3)."""
    parts = ingredients(stem)
    options = "00%s00000%s" % ("1" if "table" in method else "0", "1" if "precise" in method else "")
    lines = ["report.txt", "BENCH " + stem, "%5d%5d%5d" % (len(parts), 0, cases),
             "1.", "298.", ".3", options, "".join("%5d" % c for c, _ in parts)]
    for k in range(cases):
        j = k // 2 if k % 2 == 0 else cases - 1 - k // 2
        pc = "%.1f" % (300 + 700 * j / (cases - 1))
        lines.append("%12s%12s" % (pc, "14.7") + "".join("%12s" % w for _, w in parts))
    return "\n".join(lines) + "\n"


def timed(cmd, cwd, env=None, cpu=None):
    t0 = time.perf_counter()
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    rc = subprocess.run(cmd, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                        stderr=subprocess.DEVNULL, env=env).returncode
    wall = time.perf_counter() - t0
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if cpu is not None:
        cpu.append((after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime))
    if rc != 0:
        ref.fail("%s in %s: exit status %d" % (" ".join(cmd), cwd, rc))
    return wall


def split_build(b):
    """DIR[@THREADS][:METHOD]: the build directory, the environment tarvo runs
    with and the method (default, precise, default+table, precise+table)."""
    b, _, method = b.partition(":") if ":" in b else (b, "", "default")
    path, _, threads = b.rpartition("@") if "@" in b else (b, "", "")
    env = dict(os.environ)
    env.pop("TARVO_THREADS", None)
    if threads:
        env["TARVO_THREADS"] = threads
    return path, env, method


def computed(path):
    with open(path, errors="replace") as f:
        return sum(1 for line in f if line.startswith("IMPULSE "))


def families(runs, envs, methods, work, rounds, cea_seconds, cases):
    recs = ref.read_database(os.path.join(ROOT, "data", "RIXCODED.DAF"))
    atw = ref.cea_atomic_weights()
    rocket = cea_peer.decks(recs, atw)["rocket"]
    per_prop = len(ref.CHAMBER_PSIA)
    stems = [p[0] for p in ref.PROPELLANTS]
    dirs = {}
    for b, run in enumerate(runs):
        for s in stems:
            d = scratch(run, work, "tarvo-%d-%s-%d" % (b, s, cases))
            with open(os.path.join(d, "INPUT.DAT"), "w") as f:
                f.write(case_file(s, cases, methods[b]))
            dirs[b, s] = d
    ours = {(b, s): [] for b in range(len(runs)) for s in stems}
    cpus = {(b, s): [] for b in range(len(runs)) for s in stems}
    theirs = {s: [] for s in stems}
    cea = ref.Cea()
    try:
        for k, s in enumerate(stems):
            cea_peer.check(cea, rocket[k * per_prop:(k + 1) * per_prop])
        for _ in range(rounds):
            for k, s in enumerate(stems):
                for b, run in enumerate(runs):
                    ours[b, s].append(timed([os.path.join(run, "tarvo")], dirs[b, s], envs[b], cpus[b, s]))
                    n = computed(os.path.join(dirs[b, s], "report.txt"))
                    if n != cases:
                        ref.fail("tarvo on %s: %d of %d cases computed" % (s, n, cases))
                theirs[s].append(cea_peer.rate(cea, rocket[k * per_prop:(k + 1) * per_prop],
                                               False, cea_seconds))
    finally:
        cea.close()
    rows = []
    for s, (_, desc, _) in zip(stems, ref.PROPELLANTS):
        c = statistics.median(theirs[s])
        rates = [cases / statistics.median(ours[b, s]) for b in range(len(runs))]
        cpu = [cases / statistics.median(cpus[b, s]) if statistics.median(cpus[b, s]) > 0 else float("inf")
               for b in range(len(runs))]
        # The ratio of each round (both timed within a second or two of each
        # other), then their median: the machine's speed drifts between
        # rounds, which a ratio of separate medians would carry.
        ratio = [statistics.median((cases / ours[b, s][k]) / theirs[s][k] for k in range(len(theirs[s])))
                 for b in range(len(runs))]
        cpuratio = [statistics.median((cases / max(cpus[b, s][k], 1e-9)) / theirs[s][k] for k in range(len(theirs[s])))
                    for b in range(len(runs))]
        rows.append((desc, rates, c, cpu, ratio, cpuratio))
    return rows


def sweep(run, work, env=None, repeats=2):
    walls = []
    for k in range(repeats):
        d = scratch(run, work, "mode2-%d" % k, ("tarvo", "lupra"))
        with open(os.path.join(d, "mode2.par"), "w") as f:
            f.write(MODE2_100)
        walls.append(timed(["./lupra", "-noscr", "-par:mode2.par", "-gif:mode2.gif"], d, env))
        n = computed(os.path.join(d, "print.txt"))
        if n != 10000:
            ref.fail("lupra mode 2: %d of 10000 cases computed" % n)
    return min(walls), statistics.median(walls)


def profile(run, work, top=5):
    d = scratch(run, work, "profile", ("tarvo", "lupra"))
    with open(os.path.join(d, "mode1.par"), "w") as f:
        f.write(MODE1_1000)
    timed(["./lupra", "-noscr", "-par:mode1.par", "-gif:mode1.gif"], d)
    os.rename(os.path.join(d, "input.dat"), os.path.join(d, "INPUT.DAT"))
    env = dict(os.environ, TARVO_THREADS="1")  # one thread: the instructions of the cases alone
    subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=cg.out", "./tarvo"],
                   cwd=d, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True, env=env)
    text = subprocess.run(["callgrind_annotate", "--inclusive=no", "cg.out"], cwd=d,
                          capture_output=True, text=True, check=True).stdout
    total = None
    rows = []
    for line in text.splitlines():
        t = line.split()
        if not t:
            continue
        if total is None and "PROGRAM TOTALS" in line:
            total = int(t[0].replace(",", ""))
        elif total is not None and t[0].replace(",", "").isdigit() and len(t) >= 2:
            rest = line.split(None, 1)[1].strip()
            if rest.startswith("("):  # "(12.34%)" after the count
                rest = rest.split(")", 1)[1].strip()
            name = rest.split(" [")[0]
            rows.append((int(t[0].replace(",", "")), name))
            if len(rows) == top:
                break
    return total, rows


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", action="append", help="build directory (default build); may be repeated")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--cases", default="100", help="cases per run, a comma-separated list (e.g. 100,1000)")
    ap.add_argument("--cea-seconds", type=float, default=0.6, help="CEA time per family and round")
    ap.add_argument("--sweep", action="store_true")
    ap.add_argument("--profile", action="store_true")
    ap.add_argument("--markdown", action="store_true")
    args = ap.parse_args()
    builds = args.build or [os.path.join(ROOT, "build")]
    split = [split_build(b) for b in builds]
    runs = [os.path.join(os.path.abspath(p), "run") for p, _, _ in split]
    envs = [e for _, e, _ in split]
    methods = [m for _, _, m in split]
    for run in runs:
        for f in DATA + ("tarvo", "lupra"):
            if not os.path.exists(os.path.join(run, f)):
                ref.fail("no %s in %s (build the stage_run target)" % (f, run))
    work = tempfile.mkdtemp()
    try:
        print("machine: %s, %d cores; NASA CEA via rocketcea %s"
              % (os.uname().machine, os.cpu_count(), ref.rocketcea.__version__))
        for b, build in enumerate(builds):
            print("build %d: %s" % (b + 1, build))
        for cases in [int(c) for c in args.cases.split(",")]:
            rows = families(runs, envs, methods, work, args.rounds, args.cea_seconds, cases)
            head = "".join("  tarvo %d/s  ratio  cpu/s  ratio" % (b + 1) for b in range(len(runs)))
            print("%-36s %10s%s" % ("family (%d full cases)" % cases, "CEA/s", head))
            for desc, rates, c, cpu, ratio, cpuratio in rows:
                print("%-36s %10.0f%s" % (desc, c, "".join("  %9.0f  %5.2f %6.0f  %5.2f" % (r, q, u, v)
                                                             for r, q, u, v in zip(rates, ratio, cpu, cpuratio))))
            if args.markdown:
                print()
                cols = "".join(" | tarvo cases/s (%d) | ratio (%d) | per CPU second (%d) | ratio (%d)"
                               % (b + 1, b + 1, b + 1, b + 1) for b in range(len(runs)))
                print("| Family | CEA cases/s, data loaded" + cols + " |")
                print("|---|---:" + "|---:|---:|---:|---:" * len(runs) + "|")
                for desc, rates, c, cpu, ratio, cpuratio in rows:
                    print("| %s | %.0f" % (desc, c) + "".join(" | %.0f | %.2f | %.0f | %.2f" % (r, q, u, v)
                                                             for r, q, u, v in zip(rates, ratio, cpu, cpuratio)) + " |")
        for b, run in enumerate(runs):
            if args.sweep:
                best, med = sweep(run, os.path.join(work, "sweep-%d" % b), envs[b])
                print("build %d: lupra mode 2, 100 x 100 cases: %.3f s wall (best of 2; median %.3f s)"
                      % (b + 1, best, med))
            if args.profile:
                total, top = profile(run, os.path.join(work, "profile-%d" % b))
                print("build %d: callgrind, tarvo on the 1000-case aluminium sweep: %d instructions" % (b + 1, total))
                for n, name in top:
                    print("  %5.1f %%  %s" % (100.0 * n / total, name))
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
