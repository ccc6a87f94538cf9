#!/usr/bin/python3
"""vcover's run to its first report on large graphs: the working tree
against the straightforward engine of a baseline commit, side by side.
The baseline is the first engine of the project's history (SPINE_COMMIT,
b45cb9f, "vcover spine") unless --baseline names another.

    bench/core/first_report.py GRAPH...            5 alternating rounds
    bench/core/first_report.py --rounds 9 --cores 8-11 /tmp/u10m.dimacs

Both vcover programs are built (the baseline exported with git archive
into build-bench/, as run.py does) and run in turn, each round the
baseline then the working tree, on the cores given (a few of a shared
machine), with a target no cover reaches below, so that the run ends
after the greedy cover. "first report" is the wall time from the start
of the process to its second line ("c initial solution time = "), "whole"
to its exit; the outputs must agree, times aside. Then core_bench phases
(the working tree only) gives the phases of the same course: the read
(wall and CPU time of all its threads) and the greedy construction.
Medians of the rounds throughout.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run as core  # noqa: E402  the baseline export and the builds


# The first engine: the straightforward implementation of every phase.
SPINE_COMMIT = "b45cb9f"


def build_vcover(tree, bdir, jobs):
    core.sh(["cmake", "-S", tree, "-B", bdir, "-DCMAKE_BUILD_TYPE=Release",
             "-DVCOVER_TESTS=OFF"])
    core.sh(["cmake", "--build", bdir, "-j", str(jobs), "--target",
             "vcover"])
    return os.path.join(bdir, "vcover")


def timed_run(binary, path, cores):
    """Seconds to the first report and to the exit, the output with its
    time lines left out, and the process's rusage (user and system CPU
    seconds, page faults)."""
    cmd = ["taskset", "-c", cores, binary, path, str(2 ** 31 - 1), "1",
           "10"]
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, text=True)
    first = None
    lines = []
    for line in proc.stdout:
        if first is None and line.startswith("c initial solution time"):
            first = time.perf_counter() - start
        lines.append(line)
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    whole = time.perf_counter() - start
    kept = [x for x in lines if "time" not in x.lower()]
    return first, whole, proc.returncode, kept, usage


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("graphs", nargs="+")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--cores", default="0-3",
                    help="the cores both programs run on (taskset list)")
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--baseline", default=SPINE_COMMIT,
                    help="commit to compare with (default %(default)s)")
    opt = ap.parse_args()
    missing = [g for g in opt.graphs if not os.path.isfile(g)]
    if missing:
        print("first_report: no such graph: %s (the 1M-vertex, 10M-edge one "
              "is /work/shared/tools/uniform_graph.py 1000000 10000000 7 "
              "/tmp/u10m.dimacs); nothing measured." % ", ".join(missing))
        return 1
    sha, base_tree = core.export_baseline(opt.baseline)
    out = os.path.join(core.ROOT, "build-bench")
    bins = {
        "base": build_vcover(base_tree, os.path.join(
            out, "vcover-base-" + sha[:12]), opt.jobs),
        "new": build_vcover(core.ROOT, os.path.join(out, "vcover-new"),
                            opt.jobs),
    }
    bench_dir = os.path.join(out, "new")
    core.sh(["cmake", "-S", os.path.join(core.ROOT, "bench", "core"), "-B",
             bench_dir, "-DCMAKE_BUILD_TYPE=Release",
             "-DVCOVER_ENGINE=" + core.ROOT])
    core.sh(["cmake", "--build", bench_dir, "-j", str(opt.jobs)])
    core_bench = os.path.join(bench_dir, "core_bench")

    print("vcover to its first report: baseline %s against the working tree, "
          "%d rounds on cores %s; medians, ratio = baseline / new" %
          (sha[:12], opt.rounds, opt.cores))
    rows, phases, whole_rows = [], [], []
    for path in opt.graphs:
        runs = {"base": [], "new": []}
        for _ in range(opt.rounds):
            for name in ("base", "new"):
                runs[name].append(timed_run(bins[name], path, opt.cores))
        same = all(r[2:4] == runs["base"][0][2:4]
                   for r in runs["base"] + runs["new"])
        med = {name: (statistics.median(r[0] for r in runs[name]),
                      statistics.median(r[1] for r in runs[name]))
               for name in runs}
        cover = runs["new"][0][3][0].split("=")[-1].strip() \
            if runs["new"][0][3] else "-"
        rows.append((os.path.basename(path), "%.3f" % med["base"][0],
                     "%.3f" % med["new"][0],
                     "%.2fx" % (med["base"][0] / med["new"][0]),
                     "%.3f" % med["base"][1], "%.3f" % med["new"][1],
                     "%.2fx" % (med["base"][1] / med["new"][1]), cover,
                     "yes" if same else "NO"))
        use = {name: [r[4] for r in runs[name]] for name in runs}
        whole_rows.append(
            (os.path.basename(path),) +
            tuple("%.3f" % statistics.median(getattr(u, field) for u in
                                             use[name])
                  for name in ("base", "new")
                  for field in ("ru_utime", "ru_stime")) +
            ("%d" % statistics.median(u.ru_minflt for u in use["new"]),
             "%.3f" % min(u.ru_stime for u in use["new"]),
             "%.3f" % max(u.ru_stime for u in use["new"])))
        p = [json.loads(core.sh(["taskset", "-c", opt.cores, core_bench,
                                 "phases", path]))
             for _ in range(opt.rounds)]
        m = {k: statistics.median(x[k] for x in p) for k in p[0]
             if isinstance(p[0][k], float)}
        ratio = statistics.median(x["read_cpu"] / x["read_wall"] for x in p)
        phases.append((os.path.basename(path), "%.3f" % m["read_wall"],
                       "%.3f" % m["read_cpu"], "%.3f" % m["read_system"],
                       "%.2f" % ratio, "%.3f" % m["greedy_system"],
                       "%.3f" % m["greedy_wall"], "%.3f" % m["first_report"],
                       "%.3f" % m["check_wall"]))
    core.table("FIRST REPORT (wall seconds from the start of vcover)",
               ("graph", "base first", "new first", "ratio", "base whole",
                "new whole", "ratio", "cover", "same output"), rows)
    core.table("WHOLE PROCESS (CPU seconds of each program's process, "
               "medians; system time is mostly the kernel's first touch of "
               "fresh pages)",
               ("graph", "base user", "base sys", "new user", "new sys",
                "new faults", "new sys min", "new sys max"), whole_rows)
    core.table("PHASES of the working tree (core_bench phases, wall seconds; "
               "read CPU counts every thread)",
               ("graph", "read", "read CPU", "read sys", "CPU/wall",
                "greedy sys", "greedy",
                "first report", "check"), phases)
    return 0


if __name__ == "__main__":
    sys.exit(main())
