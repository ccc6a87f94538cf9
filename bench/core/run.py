#!/usr/bin/python3
"""The core benchmark: load, step rate, time to target and memory of the
working tree against a baseline commit, in one table.

    bench/core/run.py                  quick mode (a few minutes)
    bench/core/run.py --full           every BHOSLIB group, more steps
    bench/core/run.py --baseline REV   against another commit

The baseline is a commit of the project's history (BASELINE_COMMIT below
unless --baseline says otherwise), so a fresh clone has it: it is exported
with git archive into build-bench/ and its own bench/core is built against
it, next to the working tree's. Instances come from $VCOVER_DATA, by
default ../shared/data beside the repository; the .gz ones are decompressed
to a temporary directory. Ratios are baseline / new for times (above 1:
the new engine is faster) and new / baseline for memory.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
DATA = os.path.abspath(os.environ.get("VCOVER_DATA") or
                       os.path.join(ROOT, "..", "shared", "data"))
# The engine before the house-keeping of the driver and the cover layer:
# the step rates and load times of later commits are measured against it.
BASELINE_COMMIT = "05d2b2351e8e006a61d4599f7154c6fe28a3f06e"

LOAD_DENSE = ["dimacs/MANN_a81.clq.gz", "dimacs/keller6.clq.gz",
              "dimacs/C2000.9.clq.gz"]
LOAD_SPARSE = ["sparse/USA-road-d.BAY.dimacs.gz",
               "sparse/USA-road-d.NY.dimacs.gz", "sparse/MIT8.dimacs.gz"]
STEP_BHOSLIB = ["bhoslib/frb30-15-mis/frb30-15-1.mis",
                "bhoslib/frb40-19-mis/frb40-19-1.mis",
                "bhoslib/frb50-23-mis/frb50-23-1.mis",
                "bhoslib/frb59-26-mis/frb59-26-1.mis",
                "bhoslib/frb100-40.mis.gz"]
STEP_SPARSE = "sparse/USA-road-d.BAY.dimacs.gz"
GREEDY = ["sparse/USA-road-d.BAY.dimacs.gz", "dimacs/C2000.9.clq.gz",
          "bhoslib/frb100-40.mis.gz"]
TARGET_GROUPS = [("frb30-15", 420), ("frb35-17", 560), ("frb40-19", 720),
                 ("frb45-21", 900), ("frb50-23", 1100), ("frb53-24", 1219),
                 ("frb56-25", 1344), ("frb59-26", 1475)]


def sh(cmd, **kw):
    return subprocess.run(cmd, check=True, capture_output=True, text=True,
                          **kw).stdout


def export_baseline(rev):
    """The tree of commit rev under build-bench/, exported once."""
    sha = sh(["git", "-C", ROOT, "rev-parse", "--verify",
              rev + "^{commit}"]).strip()
    tree = os.path.join(ROOT, "build-bench", "baseline-" + sha[:12])
    if not os.path.isfile(os.path.join(tree, ".exported")):
        shutil.rmtree(tree, ignore_errors=True)
        os.makedirs(tree)
        archive = subprocess.run(["git", "-C", ROOT, "archive", sha],
                                 check=True, capture_output=True).stdout
        subprocess.run(["tar", "-x", "-C", tree], input=archive, check=True)
        open(os.path.join(tree, ".exported"), "w").close()
    return sha, tree


def build(jobs, rev):
    sha, base_tree = export_baseline(rev)
    out = {}
    # Whichever of the two fails to build is named by the caller.
    for name, tree, bdir in (
            ("base", base_tree, os.path.join(ROOT, "build-bench",
                                             "base-" + sha[:12])),
            ("new", ROOT, os.path.join(ROOT, "build-bench", "new"))):
        try:
            sh(["cmake", "-S", os.path.join(tree, "bench", "core"), "-B",
                bdir, "-DCMAKE_BUILD_TYPE=Release", "-DVCOVER_ENGINE=" + tree])
            sh(["cmake", "--build", bdir, "-j", str(jobs)])
        except subprocess.CalledProcessError as e:
            e.which = "the baseline %s" % sha[:12] if name == "base" \
                else "the working tree"
            raise
        out[name] = os.path.join(bdir, "core_bench")
    return sha, out


def instance(rel, tmp):
    path = os.path.join(DATA, rel)
    if not rel.endswith(".gz"):
        return path
    target = os.path.join(tmp, os.path.basename(rel)[:-3])
    if not os.path.exists(target):
        with open(target, "wb") as f:
            subprocess.run(["gzip", "-dc", path], stdout=f, check=True)
    return target


def run_json(binary, *args, timeout=None):
    return json.loads(sh([binary] + [str(a) for a in args], timeout=timeout))


# Step rates move by a fifth between runs on a shared machine, and more when
# the process moves between cores: the rate benchmarks run on one core and
# alternate the two engines, and the table shows medians.
RATE_CORE = max(os.sched_getaffinity(0))


def pinned():
    os.sched_setaffinity(0, {RATE_CORE})


def run_pinned(binary, *args):
    return json.loads(subprocess.run(
        [binary] + [str(a) for a in args], check=True, capture_output=True,
        text=True, preexec_fn=pinned).stdout)


def alternating(bins, reps, *args):
    runs = {"base": [], "new": []}
    for _ in range(reps):
        for name in ("base", "new"):
            runs[name].append(run_pinned(bins[name], *args))
    return runs


def wc_seconds(path, reps):
    best = 1e30
    for _ in range(reps):
        t = time.perf_counter()
        subprocess.run(["wc", "-l", path], check=True, capture_output=True)
        best = min(best, time.perf_counter() - t)
    return best


def table(title, header, rows):
    print("\n" + title)
    widths = [max(len(str(x)) for x in col) for col in zip(header, *rows)]
    line = "  ".join("{:>%d}" % w for w in widths)
    print(line.format(*header))
    for r in rows:
        print(line.format(*r))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--full", action="store_true")
    ap.add_argument("--jobs", type=int, default=os.cpu_count())
    ap.add_argument("--greedy-graph", action="append", default=[],
                    help="a further DIMACS file for the greedy table, such "
                    "as a generated 1M-vertex, 10M-edge uniform graph")
    ap.add_argument("--baseline", default=BASELINE_COMMIT,
                    help="commit to compare with (default %(default)s)")
    opt = ap.parse_args()
    if not os.path.isdir(DATA):
        print("bench: the instance collection %s is missing (set VCOVER_DATA "
              "to its folder); nothing measured." % DATA)
        return 0
    try:
        sha, bins = build(opt.jobs, opt.baseline)
    except subprocess.CalledProcessError as e:
        print("bench: could not build %s: %s%s" %
              (getattr(e, "which", "the baseline " + opt.baseline),
               e.stdout or "", e.stderr or ""))
        return 1
    compiler = sh(["c++", "--version"]).splitlines()[0]
    print("vcover core benchmark (%s mode): %d cores, %s" %
          ("full" if opt.full else "quick", os.cpu_count(), compiler))
    print("baseline: commit %s" % sha[:12])
    print("ratio = baseline / new for times, new / baseline for memory")
    tmp = tempfile.mkdtemp(prefix="vcover-bench-")
    started = time.time()
    try:
        # Load.
        rows = []
        for rel in LOAD_DENSE + LOAD_SPARSE:
            path = instance(rel, tmp)
            mb = os.path.getsize(path) / 1e6
            wc = wc_seconds(path, 5)
            b = run_json(bins["base"], "load", path, 3)
            n = run_json(bins["new"], "load", path, 5)
            rows.append((os.path.basename(path), "%.1f" % mb,
                         "%.4f" % wc, "%.3f" % b["seconds"],
                         "%.4f" % n["seconds"],
                         "%.0f" % (mb / n["seconds"]),
                         "%.1fx" % (b["seconds"] / n["seconds"]),
                         "%.1f" % (n["seconds"] / wc)))
        table("LOAD (read and build the store; best of runs, wall seconds)",
              ("instance", "MB", "wc -l s", "base s", "new s", "new MB/s",
               "ratio", "new/wc"), rows)

        # Steps per second over a fixed number of steps.
        steps = 1000000 if opt.full else 200000
        rows = []
        jobs = [(rel, steps) for rel in STEP_BHOSLIB]
        jobs.append((STEP_SPARSE, 5000 if opt.full else 1000))
        reps = 5
        for rel, k in jobs:
            path = instance(rel, tmp)
            runs = alternating(bins, reps, "steps", path, k, 1)
            same = all(r[x] == runs["base"][0][x]
                       for r in runs["base"] + runs["new"] for x in
                       ("best_size", "best_step", "end_step", "ave_weight",
                        "weight_sum"))
            b = statistics.median(r["seconds"] for r in runs["base"])
            n = statistics.median(r["seconds"] for r in runs["new"])
            rows.append((os.path.basename(path), k,
                         "%.0f" % (k / b), "%.0f" % (k / n),
                         "%.2fx" % (b / n), "yes" if same else "NO"))
        # Google Benchmark's figure for the 4,000-vertex instance: the
        # median of its repetitions, and of those medians over alternating
        # runs.
        path = instance("bhoslib/frb100-40.mis.gz", tmp)
        g = {"base": [], "new": []}
        for _ in range(3):
            for name in ("base", "new"):
                out = json.loads(subprocess.run(
                    [bins[name], "gbench", path, "100000",
                     "--benchmark_format=json", "--benchmark_filter=steps",
                     "--benchmark_repetitions=3",
                     "--benchmark_report_aggregates_only=true"],
                    check=True, capture_output=True, text=True,
                    preexec_fn=pinned).stdout)
                med = [x for x in out["benchmarks"]
                       if x.get("aggregate_name") == "median"][0]
                g[name].append(med["steps_per_s"])
        gb, gn = statistics.median(g["base"]), statistics.median(g["new"])
        rows.append(("frb100-40 (gbench median)", 100000, "%.0f" % gb,
                     "%.0f" % gn, "%.2fx" % (gn / gb), "-"))
        table("SEARCH (steps per CPU second, seed 1, from the greedy cover; "
              "median of %d alternating runs on core %d)" % (reps, RATE_CORE),
              ("instance", "steps", "base/s", "new/s", "ratio",
               "same moves"), rows)

        # The greedy first cover: Google Benchmark's time of the start of a
        # run (init_sol and the settings before it), median of alternating
        # runs, and the size of the cover, which must not change.
        rows = []
        for path in ([instance(rel, tmp) for rel in GREEDY] +
                     opt.greedy_graph):
            t = {"base": [], "new": []}
            for _ in range(3):
                for name in ("base", "new"):
                    out = json.loads(subprocess.run(
                        [bins[name], "gbench", path, "1",
                         "--benchmark_format=json",
                         "--benchmark_filter=greedy",
                         "--benchmark_repetitions=3",
                         "--benchmark_report_aggregates_only=true"],
                        check=True, capture_output=True, text=True,
                        preexec_fn=pinned).stdout)
                    med = [x for x in out["benchmarks"]
                           if x.get("aggregate_name") == "median"][0]
                    t[name].append(med["cpu_time"] / 1000.0)
            size = {name: run_json(bins[name], "target", path, 1 << 30, 1)
                    ["best_size"] for name in ("base", "new")}
            b, n = statistics.median(t["base"]), statistics.median(t["new"])
            rows.append((os.path.basename(path), "%.3f" % b, "%.3f" % n,
                         "%.2fx" % (b / n), size["new"],
                         "yes" if size["base"] == size["new"] else "NO"))
        table("GREEDY (CPU seconds of the greedy first cover, median of 3 "
              "alternating runs of 3 on core %d)" % RATE_CORE,
              ("instance", "base s", "new s", "ratio", "cover",
               "same size"), rows)

        # Time to target.
        seeds = range(1, 11)
        groups = TARGET_GROUPS if opt.full else TARGET_GROUPS[:4]
        files = [1, 2, 3, 4, 5] if opt.full else [1]
        rows = []
        workers = max(1, (opt.jobs or 2) // 2)
        for group, target in groups:
            runs = [(os.path.join(DATA, "bhoslib", group + "-mis",
                                  "%s-%d.mis" % (group, f)), s)
                    for f in files for s in seeds]
            res = {}
            for name in ("base", "new"):
                with ThreadPoolExecutor(workers) as pool:
                    res[name] = list(pool.map(
                        lambda r: run_json(bins[name], "target", r[0], target,
                                           r[1]), runs))
            same = all(x["best_step"] == y["best_step"]
                       for x, y in zip(res["base"], res["new"]))
            reached = sum(x["reached"] for x in res["new"])
            bt = [x["seconds"] for x in res["base"]]
            nt = [x["seconds"] for x in res["new"]]
            q = lambda v: statistics.quantiles(v, n=4) if len(v) > 1 else v * 3
            rows.append(("%s x%d" % (group, len(files)), len(runs), reached,
                         "%.3f" % statistics.median(bt),
                         "%.3f" % statistics.median(nt),
                         "%.3f-%.3f" % (q(nt)[0], q(nt)[2]),
                         "%.3f-%.3f" % (min(nt), max(nt)),
                         "%.2fx" % (statistics.median(bt) /
                                    statistics.median(nt)),
                         "yes" if same else "NO"))
        table("TIME TO TARGET (CPU seconds to the optimum, seeds 1-10; "
              "spread of the new engine as quartiles and range)",
              ("group", "runs", "reached", "base med", "new med",
               "new q1-q3", "new min-max", "ratio", "same steps"), rows)

        # Memory.
        rows = []
        for rel in LOAD_DENSE + LOAD_SPARSE + ["bhoslib/frb100-40.mis.gz"]:
            path = instance(rel, tmp)
            b = run_json(bins["base"], "mem", path, 1000)
            n = run_json(bins["new"], "mem", path, 1000)
            nv, m = n["n"], n["m"]
            need = 36 * m + 64 * (nv + 1)
            used = n["peak_rss"] - n["rss_before_load"]
            used_b = b["peak_rss"] - b["rss_before_load"]
            rows.append((os.path.basename(path), nv, m,
                         "%.1f" % (used_b / 1e6), "%.1f" % (used / 1e6),
                         "%.1f" % (need / 1e6),
                         "%+.1f%%" % (100.0 * (used - need) / need),
                         "%.1f" % (used / max(m, 1)),
                         "%.1f" % (used / nv),
                         "%.2f" % (used / max(used_b, 1))))
        table("MEMORY (peak RSS after load, greedy cover and 1000 steps, "
              "less the process before loading; need = 36 B/edge + 64 "
              "B/vertex)",
              ("instance", "n", "m", "base MB", "new MB", "need MB",
               "over need", "B/edge", "B/vertex", "ratio"), rows)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    print("\n(%.0f s)" % (time.time() - started))
    return 0


if __name__ == "__main__":
    sys.exit(main())
