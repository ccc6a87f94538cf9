#!/usr/bin/python3
"""Large-graph benchmark: generates uniform, power-law and geometric graphs
(graphgen.cpp) and prints a Markdown table of what vcsolve's classic and
large searches, and vcover, do on each: the phases' wall times (read,
reduce, first cover), steps per second, the cover after 10 s and after
the whole run, the lower bound and the peak RSS.

  bench/large/run.py [--build DIR] [--graphs DIR] [--edges 1e7,...]
                     [--kinds uniform,powerlaw,geometric] [--time 60]
                     [--programs large,classic,vcover] [--file F ...]

--file adds an existing DIMACS graph (e.g. /tmp/u10m.dimacs). Graphs are
generated once into --graphs (default /tmp/vcover-large-graphs) and kept.
Wall times are noisy on a shared machine; run the rows one at a time.
"""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def graphgen(build):
    exe = os.path.join(build, "graphgen")
    src = os.path.join(HERE, "graphgen.cpp")
    if not os.path.exists(exe) or os.path.getmtime(exe) < os.path.getmtime(src):
        os.makedirs(build, exist_ok=True)
        subprocess.check_call(["g++", "-O2", "-std=c++20", "-Wall", "-Wextra",
                               "-Werror", src, "-o", exe])
    return exe


def timed(cmd):
    """Runs cmd under /usr/bin/time -v; returns (stdout, stderr, rss_kb)."""
    with tempfile.NamedTemporaryFile("r", suffix=".time") as t:
        p = subprocess.run(["/usr/bin/time", "-v", "-o", t.name] + cmd,
                           capture_output=True, text=True)
        rss = 0
        for line in open(t.name):
            if "Maximum resident set size" in line:
                rss = int(line.split(":")[1])
    return p.stdout, p.stderr, rss


def cover_at(trace_path, seconds):
    best = None
    with open(trace_path) as f:
        next(f, None)
        for line in f:
            cpu, _step, size, _seed = line.strip().split(",")
            if float(cpu) <= seconds:
                best = int(size) if best is None else min(best, int(size))
    return best


def run_vcsolve(vcsolve, graph, search, seconds, extra):
    with tempfile.NamedTemporaryFile(suffix=".csv") as trace:
        out, err, rss = timed([vcsolve, graph, "--search", search, "--time",
                               str(seconds), "--json", "--progress",
                               "--trace", trace.name] + extra)
        j = json.loads(out)
        phases = dict(re.findall(r"c phase ([a-z ]+): .*\(([0-9.]+)s\)", err))
        at10 = cover_at(trace.name, 10)
    read = float(phases.get("reading", "nan"))
    reduce = float(phases.get("reduction", "nan")) - read
    first = float(phases.get("first cover", "nan"))
    cpu = j.get("total_cpu") or 1e-9
    return {"read": read, "reduce": reduce, "first": first,
            "first_size": j["initial_size"], "rate": j["total_steps"] / cpu,
            "at10": at10, "final": j["size"], "bound": j["lower_bound"],
            "rss": rss, "verified": j["verified"], "search": j["search"]}


def run_vcover(vcover, graph, seconds):
    out, _err, rss = timed([vcover, graph, "0", "1", str(seconds)])
    size = re.search(r"Best found vertex cover size = (\d+)", out)
    first = re.search(r"initial solution size = (\d+)", out)
    steps = re.search(r"searchSteps = (\d+)", out)
    return {"first_size": int(first.group(1)) if first else None,
            "final": int(size.group(1)) if size else None,
            "best_step": int(steps.group(1)) if steps else None, "rss": rss}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--graphs", default="/tmp/vcover-large-graphs")
    ap.add_argument("--edges", default="1e7")
    ap.add_argument("--kinds", default="uniform,powerlaw,geometric")
    ap.add_argument("--time", type=int, default=60)
    ap.add_argument("--programs", default="large,classic,vcover")
    ap.add_argument("--file", action="append", default=[])
    ap.add_argument("--vcsolve-arg", action="append", default=[],
                    help="passed on to vcsolve, e.g. --vcsolve-arg=--no-reduce")
    a = ap.parse_args()
    vcsolve = os.path.join(a.build, "src", "vcsolve", "vcsolve")
    vcover = os.path.join(a.build, "vcover")
    gen = graphgen(os.path.join(a.build, "bench-large"))
    os.makedirs(a.graphs, exist_ok=True)
    graphs = list(a.file)
    for m in [int(float(x)) for x in a.edges.split(",") if x]:
        for kind in [k for k in a.kinds.split(",") if k]:
            n = max(2, m // 10)
            path = os.path.join(a.graphs, f"{kind}-{n}-{m}.dimacs")
            if not os.path.exists(path):
                subprocess.check_call([gen, kind, str(n), str(m), "1", path])
            graphs.append(path)
    print("| graph | program | read s | reduce s | first cover (s, size) | "
          "steps/s | cover 10 s | cover %d s | lower bound | peak RSS MB |"
          % a.time)
    print("|---|---|---|---|---|---|---|---|---|---|")
    for g in graphs:
        name = os.path.basename(g) + "".join(" " + x for x in a.vcsolve_arg)
        for prog in a.programs.split(","):
            if prog == "vcover":
                r = run_vcover(vcover, g, a.time)
                print(f"| {name} | vcover | | | ({r['first_size']}) | | | "
                      f"{r['final']} | | {r['rss'] / 1024:.0f} |")
            else:
                r = run_vcsolve(vcsolve, g, prog, a.time, a.vcsolve_arg)
                ok = "" if r["verified"] else " (NOT VERIFIED)"
                print(f"| {name} | vcsolve {r['search']} | {r['read']:.2f} | "
                      f"{r['reduce']:.2f} | {r['first']:.2f}, "
                      f"{r['first_size']} | {r['rate']:,.0f} | {r['at10']} | "
                      f"{r['final']}{ok} | {r['bound']} | "
                      f"{r['rss'] / 1024:.0f} |")
            sys.stdout.flush()


if __name__ == "__main__":
    main()
