#!/usr/bin/python3
"""The library's copy of the engine (position-independent, hidden symbols)
against the vcover program, side by side: both make the same moves for a
seed, so the CPU seconds each takes to the same step compare directly.

    VCOVER_DATA=/work/shared/data bench/api/library_vs_program.py [BUILD]

BUILD is a build tree with the Python module (default: build). Prints one
line per instance and seed, then the ratio of the summed times.
"""
import os
import statistics
import subprocess
import sys

build = sys.argv[1] if len(sys.argv) > 1 else "build"
sys.path.insert(0, os.path.join(build, "python"))
import vcover  # noqa: E402

data = os.environ.get("VCOVER_DATA", os.path.join(os.path.dirname(__file__),
                                                   "../../../shared/data"))
cases = [("bhoslib/frb45-21-mis/frb45-21-1.mis", 900, [1, 2, 3]),
         ("bhoslib/frb50-23-mis/frb50-23-1.mis", 1100, [1, 2])]
if not os.path.isdir(data):
    sys.exit(f"no benchmark data at {data}: set VCOVER_DATA")


def read_dimacs(path):
    edges = []
    with open(path) as f:
        for line in f:
            if line.startswith("e"):
                _, u, v = line.split()
                edges.append((int(u), int(v)))
    return edges


program_total = library_total = 0.0
ratios = []
for name, target, seeds in cases:
    path = os.path.join(data, name)
    edges = read_dimacs(path)
    nodes = sorted({u for e in edges for u in e})
    for seed in seeds:
        out = subprocess.run([os.path.join(build, "vcover"), path, str(target),
                              str(seed), "120"], capture_output=True,
                             text=True, check=True).stdout
        lines = dict(line[2:].split(" = ") for line in out.splitlines()
                     if " = " in line)
        program_steps = int(lines["searchSteps"])
        program_cpu = float(lines["solveTime"])
        # nodes in vertex order, so vertex v is numbered v - 1 as in the file
        r = vcover.solve(edges, nodes=nodes, time=120, seed=seed,
                         target=target, reduce=False)
        same = "same steps" if r.step == program_steps else "STEPS DIFFER"
        print(f"{os.path.basename(name)} seed {seed}: {program_steps} steps, "
              f"program {program_cpu:.2f} s, library {r.cpu_time:.2f} s, {same}")
        program_total += program_cpu
        library_total += r.cpu_time
        if program_cpu > 0:
            ratios.append(r.cpu_time / program_cpu)
print(f"library / program: {library_total / program_total:.3f} in total, "
      f"median {statistics.median(ratios):.3f}")
