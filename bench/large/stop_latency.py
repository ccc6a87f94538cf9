#!/usr/bin/python3
"""How soon vcsolve answers SIGINT in each phase of a run on a large graph,
and what it answers: the signal is sent a given delay after a progress
line appears (or after the start), and the script prints the wall seconds
from the signal to the exit, the exit status, the cover reported and
whether the output file, if any, is whole (it is checked with --verify).

  bench/large/stop_latency.py GRAPH [--build DIR] [--time 60]
      [--at 'start+0.1' --at 'first cover+0.5' ...] [--repeat N]
      [--verify] [-- extra vcsolve options]

A trigger is TEXT+SECONDS: TEXT is looked for in vcsolve's --progress
lines on standard error ('start' is the start of the process). Without
--at, a set covering the read, the first cover, the reduction, the search
and the final verification is used. Run it pinned (taskset) on a shared
machine; the latencies are wall times.
"""
import argparse
import os
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

DEFAULT_AT = [
    "start+0.05",            # reading
    "phase reading+0.05",    # the first cover of the graph as read
    "first cover+0.1",       # the reduction's settling and rules
    "first cover+0.8",       # the reduction's LP round
    "phase reduction+0.05",  # the search's start
    "phase reduction+2",     # the search
]


def parse_at(text):
    what, _, delay = text.rpartition("+")
    return what, float(delay)


def one(cmd, what, delay, out_path):
    if os.path.exists(out_path):
        os.unlink(out_path)
    started = time.monotonic()
    p = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         text=True)
    lines = []
    seen = threading.Event()
    if what == "start":
        seen.set()

    def pump():
        for line in p.stderr:
            lines.append((time.monotonic() - started, line.rstrip("\n")))
            if what != "start" and what in line:
                seen.set()
        seen.set()  # ended without the line: nothing to wait for

    reader = threading.Thread(target=pump, daemon=True)
    reader.start()
    out_text = []
    collector = threading.Thread(target=lambda: out_text.append(p.stdout.read()),
                                 daemon=True)
    collector.start()
    seen.wait()
    if what != "start":
        time.sleep(delay)
    else:
        time.sleep(max(0.0, delay - (time.monotonic() - started)))
    sent = time.monotonic()
    if p.poll() is None:
        p.send_signal(signal.SIGINT)
    status = p.wait()
    ended = time.monotonic()
    reader.join()
    collector.join()
    stdout = out_text[0] if out_text else ""
    after = [l for t, l in lines if t >= sent - started]
    best = re.search(r"Best found vertex cover size = (\d+)", stdout)
    return {
        "sent": sent - started,
        "latency": ended - sent,
        "status": status,
        "best": best.group(1) if best else "-",
        "said": " | ".join(l for l in after if not l.startswith("c progress")
                           )[-160:],
        "before": [l for t, l in lines if t < sent - started][-1:]
    }


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("graph")
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--time", default="60")
    ap.add_argument("--at", action="append")
    ap.add_argument("--repeat", type=int, default=1)
    ap.add_argument("--verify", action="store_true",
                    help="check the output file with vcsolve --verify")
    a, extra = ap.parse_known_args()
    a.extra = [x for x in extra if x != "--"]
    vcsolve = os.path.join(a.build, "src", "vcsolve", "vcsolve")
    if not os.path.exists(a.graph):
        sys.exit(f"stop_latency: {a.graph}: no such graph")
    tmp = tempfile.mkdtemp(prefix="stop-latency-")
    out_path = os.path.join(tmp, "cover.txt")
    cmd = [vcsolve, a.graph, "--time", a.time, "--progress", "-o", out_path
           ] + a.extra
    print("| signal | sent at (s) | phase line before it | latency (s) | exit | "
          "cover | output file | said |")
    print("|---|---|---|---|---|---|---|---|")
    for at in a.at or DEFAULT_AT:
        what, delay = parse_at(at)
        for _ in range(a.repeat):
            r = one(cmd, what, delay, out_path)
            if not os.path.exists(out_path):
                written = "none"
            elif a.verify:
                v = subprocess.run([vcsolve, a.graph, "--verify", out_path],
                                   capture_output=True, text=True)
                written = "verified" if v.returncode == 0 else "BAD"
            else:
                written = "written"
            before = r["before"][0][:50] if r["before"] else ""
            print(f"| {at} | {r['sent']:.2f} | {before} | {r['latency']:.3f} |"
                  f" {r['status']} | {r['best']} | {written} | {r['said']} |")
            sys.stdout.flush()
    if os.path.exists(out_path):
        os.unlink(out_path)
    os.rmdir(tmp)


if __name__ == "__main__":
    main()
