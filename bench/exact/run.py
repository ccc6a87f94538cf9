#!/usr/bin/python3
"""Proven optima: vcsolve on every PACE 2019 instance and on the complements
of the DIMACS clique graphs with at most 1100 vertices, a few at a time,
each with a time limit; one table, then the counts.

Data: $VCOVER_DATA, else ../shared/data beside the repository.
"""
import argparse
import concurrent.futures
import csv
import json
import os
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def data_dir(given):
    path = given or os.environ.get("VCOVER_DATA") or os.path.join(ROOT, "..", "shared", "data")
    path = os.path.abspath(path)
    if not os.path.isdir(path):
        sys.exit(f"bench-exact: no benchmark data at {path} (set VCOVER_DATA)")
    return path


def stem(path):
    name = os.path.basename(path)
    for ext in (".gz", ".clq", ".gr"):
        if name.endswith(ext):
            name = name[: -len(ext)]
    return name


def instances(data, sets, max_n):
    out = []
    if "pace" in sets:
        index = os.path.join(data, "pace2019", "index.tsv")
        with open(index) as f:
            for row in csv.DictReader(f, delimiter="\t"):
                opt = row["known_opt_cover"]
                out.append(dict(name=stem(row["file"]),
                                path=os.path.join(data, "pace2019", row["file"]),
                                n=int(row["n"]), m=int(row["m"]),
                                opt=int(opt) if opt else None, complement=False))
    if "dimacs" in sets:
        with open(os.path.join(data, "index.tsv")) as f:
            for row in csv.DictReader(f, delimiter="\t"):
                if not row["file"].startswith("dimacs/"):
                    continue
                n = int(row["n"])
                if n > max_n:
                    continue
                opt = row["known_opt_cover"]
                exact = "optimal" in row["opt_status"]
                out.append(dict(name=stem(row["file"]) + "-c",
                                path=os.path.join(data, row["file"]), n=n,
                                m=n * (n - 1) // 2 - int(row["m"]),
                                opt=int(opt) if opt and exact else None,
                                complement=True))
    return out


def run_one(binary, inst, limit, method, extra):
    cmd = [binary, inst["path"], "--time", str(limit), "--json", "--quiet",
           "--method", method] + extra
    if inst["complement"]:
        cmd.append("--complement")
    start = time.monotonic()
    try:
        p = subprocess.run(cmd, capture_output=True, text=True, timeout=limit * 2 + 60)
        seconds = time.monotonic() - start
        j = json.loads(p.stdout.strip().splitlines()[-1])
    except Exception as e:  # a crash or a hang is a row too
        return dict(inst, error=str(e)[:60], seconds=time.monotonic() - start)
    comps = j.get("exact", {}).get("components", [])
    methods = sorted({c["method"] for c in comps}) or ["search"]
    return dict(inst, kernel=j["reduction"]["kernel_n"], method="+".join(methods),
                proven=j["optimal"], answer=j["size"], lower=j["lower_bound"],
                seconds=seconds, verified=j["verified"])


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--data")
    ap.add_argument("--binary", default=os.path.join(ROOT, "build", "src", "vcsolve", "vcsolve"))
    ap.add_argument("--limit", type=int, default=60, help="seconds per instance")
    ap.add_argument("--jobs", type=int, default=4, help="instances at a time")
    ap.add_argument("--sets", default="pace,dimacs")
    ap.add_argument("--max-n", type=int, default=1100)
    ap.add_argument("--method", default="auto")
    ap.add_argument("--only", help="comma-separated instance names")
    args, extra = ap.parse_known_args()
    data = data_dir(args.data)
    todo = instances(data, args.sets.split(","), args.max_n)
    if args.only:
        keep = set(args.only.split(","))
        todo = [i for i in todo if i["name"] in keep]
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        rows = list(pool.map(lambda i: run_one(args.binary, i, args.limit, args.method, extra), todo))
    print("| instance | n | m | kernel | method | proven | answer | lower | known | seconds |")
    print("|---|---:|---:|---:|---|---|---:|---:|---:|---:|")
    counts = dict(total=0, proven=0, proven_in=0, equal=0, wrong=0, errors=0)
    for r in rows:
        counts["total"] += 1
        if "error" in r:
            counts["errors"] += 1
            print(f"| {r['name']} | {r['n']} | {r['m']} | | error: {r['error']} | | | | {r['opt'] or ''} | {r['seconds']:.1f} |")
            continue
        known = r["opt"]
        if r["proven"]:
            counts["proven"] += 1
            if r["seconds"] <= args.limit:
                counts["proven_in"] += 1
        if known is not None and r["answer"] == known:
            counts["equal"] += 1
        if known is not None and (r["lower"] > known or (r["proven"] and r["answer"] != known)) \
                or not r["verified"]:
            counts["wrong"] += 1
        print(f"| {r['name']} | {r['n']} | {r['m']} | {r['kernel']} | {r['method']} | "
              f"{'yes' if r['proven'] else 'no'} | {r['answer']} | {r['lower']} | "
              f"{known if known is not None else '?'} | {r['seconds']:.1f} |")
    print()
    print(f"instances {counts['total']}, proven optimal {counts['proven']} "
          f"({counts['proven_in']} within {args.limit} s), answer equal to the known "
          f"optimum {counts['equal']}, contradicting it {counts['wrong']}, "
          f"failed runs {counts['errors']}")
    return 1 if counts["wrong"] or counts["errors"] else 0


if __name__ == "__main__":
    sys.exit(main())
