"""vcbench: benchmark campaigns for vcsolve (instances x seeds).

A campaign lives in one results directory:

  campaign.json    what was asked for (instances, seeds, time, solver, optima)
  tasks.tsv        one task per line: id, instance, seed, target; the line
                   number is the id, which is also GNU parallel's job number
  joblog           GNU parallel's joblog (local and --sshloginfile runs)
  runs/ID.out      a task's raw stdout: vcsolve's JSON, then its trace
  runs/ID.out.err  its stderr; runs/ID.rc its exit status (Slurm runs)
  traces/ID.csv    the trace, split out by `collect`
  results.jsonl    one JSON object per finished task, rebuilt by `collect`
  slurm/job.sh     the array job script (--slurm)
  report.md, report.csv, rtd.png, anytime.png   written by `report`

Exit status: 0 success, 1 the campaign is incomplete (tasks pending, failed
or interrupted), 2 bad usage or unreadable input.
"""

import argparse
import csv
import glob
import io
import json
import math
import os
import re
import shlex
import shutil
import statistics
import subprocess
import sys

EXIT_OK = 0
EXIT_INCOMPLETE = 1
EXIT_USAGE = 2

TRACE_MARKER = "#vcbench-trace"
LIST_SUFFIXES = (".txt", ".list", ".lst")

# The command every task runs, wherever it runs (locally, over ssh, in a Slurm
# array task). It is plain sh so that remote hosts need nothing but the solver,
# and it appends the trace to stdout so that GNU parallel brings it back with
# the JSON even from another machine.
# Arguments: solver instance seed target time trace(0|1) [solver args...]
JOB_SCRIPT = r"""solver=$1 inst=$2 seed=$3 target=$4 time=$5 trace=$6
shift 6
if [ -n "$target" ]; then set -- --target "$target" "$@"; fi
t=
if [ "$trace" = 1 ]; then
  t=$(mktemp) || exit 125
  set -- --trace "$t" "$@"
fi
"$solver" "$inst" --json --time "$time" --seed "$seed" "$@"
rc=$?
if [ -n "$t" ]; then
  echo
  echo '#vcbench-trace'
  cat "$t"
  rm -f "$t"
fi
exit $rc
"""


class UsageError(Exception):
    """Bad arguments or unreadable input: reported in one line, exit 2."""


def warn(msg):
    print("vcbench: " + msg, file=sys.stderr)


# ---------------------------------------------------------------- arguments

def parse_seeds(text):
    """'1-20', '1,3,5', '1-5,10' -> list of ints, in the order given."""
    seeds = []
    for part in text.split(","):
        part = part.strip()
        m = re.fullmatch(r"(\d+)(?:-(\d+))?", part)
        if not m:
            raise UsageError(f"bad seed list {text!r}: expected e.g. 1-20 or 1,3,5")
        lo = int(m.group(1))
        hi = int(m.group(2)) if m.group(2) is not None else lo
        if hi < lo:
            raise UsageError(f"bad seed range {part!r}: end before start")
        if hi - lo > 1_000_000:
            raise UsageError(f"seed range {part!r} is too large")
        for s in range(lo, hi + 1):
            if s in seeds:
                raise UsageError(f"seed {s} is listed twice")
            seeds.append(s)
    return seeds


def _has_glob(s):
    return any(c in s for c in "*?[")


def _expand_one(pattern, base, check):
    path = pattern if os.path.isabs(pattern) else os.path.join(base, pattern)
    if _has_glob(pattern):
        found = sorted(p for p in glob.glob(path, recursive=True) if os.path.isfile(p))
        if not found:
            raise UsageError(f"no instance matches {pattern!r}")
        return found
    if check and not os.path.isfile(path):
        raise UsageError(f"instance {pattern!r} not found")
    return [path]


def _read_list(path, check):
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except OSError as e:
        raise UsageError(f"cannot read instance list {path!r}: {e.strerror}")
    out = []
    base = os.path.dirname(path)
    for line in lines:
        line = line.strip()
        if line and not line.startswith("#"):
            out.extend(_expand_one(line, base, check))
    return out


def expand_instances(args, check=True):
    """Instance arguments -> list of paths.

    Each argument is a glob, '@FILE' or a FILE ending in .txt/.list/.lst
    (a list: one path or glob a line, relative to the list's folder), or one
    instance path. With check=False (ssh hosts) plain paths are not checked.
    """
    out = []
    for arg in args:
        if arg.startswith("@"):
            out.extend(_read_list(arg[1:], check))
        elif not _has_glob(arg) and arg.endswith(LIST_SUFFIXES) and os.path.isfile(arg):
            out.extend(_read_list(arg, check))
        else:
            out.extend(_expand_one(arg, ".", check))
    seen, unique = set(), []
    for p in out:
        if "\t" in p or "\n" in p:
            raise UsageError(f"instance path {p!r} contains a tab or newline")
        if p not in seen:
            seen.add(p)
            unique.append(p)
    if not unique:
        raise UsageError("no instances given")
    return unique


# -------------------------------------------------------------------- index

def read_index(path):
    """Rows of an index.tsv as dicts; the path column is 'path' or 'file'."""
    try:
        with open(path, encoding="utf-8", newline="") as f:
            text = f.read()
    except OSError as e:
        raise UsageError(f"cannot read index {path!r}: {e.strerror}")
    lines = [l for l in text.splitlines() if l.strip() and not l.startswith("#")]
    if not lines:
        raise UsageError(f"index {path!r} is empty")
    header = lines[0].split("\t")
    pcol = next((c for c in ("path", "file") if c in header), header[0])
    ocol = next((c for c in ("known_opt_cover", "known_opt", "opt") if c in header), None)
    if ocol is None:
        raise UsageError(f"index {path!r} has no known_opt_cover column")
    rows = []
    for lineno, line in enumerate(lines[1:], start=2):
        cells = line.split("\t")
        row = dict(zip(header, cells))
        row["path"] = row.get(pcol, "")
        opt = row.get(ocol, "").strip()
        if opt and not re.fullmatch(r"\d+", opt):
            raise UsageError(f"{path}:{lineno}: known optimum {opt!r} is not a number")
        row["known_opt"] = int(opt) if opt else None
        rows.append(row)
    return rows


def _strip_gz(p):
    return p[:-3] if p.endswith(".gz") else p


def _components(p):
    return [c for c in _strip_gz(os.path.normpath(p)).split(os.sep) if c not in ("", ".")]


def match_index(instance, rows, index_dir):
    """The index row for an instance, or None.

    First the same file (the index's paths are relative to its folder), then
    the longest common path suffix, so 'frb30-15-1.mis' and
    '/data/bhoslib/frb30-15-mis/frb30-15-1.mis' both find
    'bhoslib/frb30-15-mis/frb30-15-1.mis'; '.gz' is ignored. A tie is
    ambiguous and matches nothing.
    """
    real = _strip_gz(os.path.realpath(instance))
    for row in rows:
        if _strip_gz(os.path.realpath(os.path.join(index_dir, row["path"]))) == real:
            return row
    inst = _components(instance)
    best, best_len, tie = None, 0, False
    for row in rows:
        rc = _components(row["path"])
        k = 0
        while k < min(len(inst), len(rc)) and inst[-1 - k] == rc[-1 - k]:
            k += 1
        if k > best_len:
            best, best_len, tie = row, k, False
        elif k == best_len and k > 0:
            tie = True
    if tie:
        warn(f"{instance}: several index rows match equally; no known optimum")
        return None
    return best


def known_optimum(instance, rows, index_dir, complement=False):
    """The known optimum of the graph vcsolve solves: the instance itself, or
    with complement=True (vcsolve --complement) its complement graph."""
    row = match_index(instance, rows, index_dir)
    if row is None:
        return None
    # The DIMACS clique sets list the cover size of the complement graph.
    if ("complement" in row.get("kind", "")) != complement:
        warn(f"{instance}: the index's optimum is for the "
             f"{'graph itself' if complement else 'complement graph'}; ignored")
        return None
    return row["known_opt"]


# ------------------------------------------------------------------ solver

def find_solver(given):
    """--solver, else $VCBENCH_SOLVER, else vcsolve beside this program, else PATH."""
    if given:
        return given
    env = os.environ.get("VCBENCH_SOLVER")
    if env:
        return env
    beside = os.path.join(os.path.dirname(os.path.abspath(sys.argv[0])), "vcsolve")
    if os.path.isfile(beside) and os.access(beside, os.X_OK):
        return beside
    on_path = shutil.which("vcsolve")
    if on_path:
        return on_path
    raise UsageError("vcsolve not found: pass --solver PATH or set VCBENCH_SOLVER")


def check_solver(path):
    if not (os.path.isfile(path) and os.access(path, os.X_OK)):
        raise UsageError(f"solver {path!r} is not an executable file")
    return os.path.abspath(path)


def find_parallel():
    exe = shutil.which("parallel")
    if exe:
        try:
            ver = subprocess.run([exe, "--version"], capture_output=True, text=True,
                                 timeout=30, stdin=subprocess.DEVNULL).stdout
        except (OSError, subprocess.TimeoutExpired):
            ver = ""
        if "GNU parallel" in ver:
            return exe
    raise UsageError("GNU parallel not found (Debian package 'parallel'); "
                     "moreutils' parallel will not do")


# ----------------------------------------------------------- campaign files

def _tasks_text(tasks):
    return "".join(f"{t['id']}\t{t['instance']}\t{t['seed']}\t"
                   f"{'' if t['target'] is None else t['target']}\n" for t in tasks)


def load_campaign(out):
    path = os.path.join(out, "campaign.json")
    try:
        with open(path, encoding="utf-8") as f:
            camp = json.load(f)
    except FileNotFoundError:
        raise UsageError(f"{out!r} holds no campaign (no campaign.json)")
    except (OSError, ValueError) as e:
        raise UsageError(f"cannot read {path}: {e}")
    return camp


def _write_atomic(path, text):
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def build_tasks(instances, seeds, targets):
    # Seed-major, so that a campaign extended by more seeds only appends tasks
    # and the first finished tasks already cover every instance.
    tasks = []
    for seed in seeds:
        for inst in instances:
            tasks.append({"id": len(tasks) + 1, "instance": inst, "seed": seed,
                          "target": targets.get(inst)})
    return tasks


def prepare_campaign(out, camp, tasks):
    """Create or reopen a results directory; refuse a different campaign."""
    os.makedirs(os.path.join(out, "runs"), exist_ok=True)
    path = os.path.join(out, "campaign.json")
    if os.path.exists(path):
        old = load_campaign(out)
        same = all(old.get(k) == camp[k] for k in ("time", "solver_args", "trace"))
        old_tasks = old.get("tasks", [])
        if not same or old_tasks != camp["tasks"][:len(old_tasks)]:
            raise UsageError(
                f"{out!r} holds a different campaign (other time, solver options, "
                "instances or targets); use another --out")
        if old.get("solver") != camp["solver"]:
            warn(f"solver changed from {old.get('solver')} to {camp['solver']}")
    _write_atomic(path, json.dumps(camp, indent=1) + "\n")
    _write_atomic(os.path.join(out, "tasks.tsv"), _tasks_text(tasks))


def read_tasks(out):
    camp = load_campaign(out)
    return camp, [dict(t) for t in camp["tasks"]]


def read_joblog(out):
    """{seq: {'host','exit','signal'}} and the raw lines, from GNU parallel's joblog."""
    path = os.path.join(out, "joblog")
    entries, lines = {}, []
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            lines = f.read().splitlines()
    except FileNotFoundError:
        return entries, lines
    for line in lines[1:]:
        cells = line.split("\t")
        if len(cells) >= 8 and cells[0].isdigit():
            entries[int(cells[0])] = {"host": cells[1], "exit": _int(cells[6]),
                                      "signal": _int(cells[7])}
    return entries, lines


def _int(s):
    try:
        return int(s)
    except ValueError:
        return None


# ---------------------------------------------------------- parsing output

def parse_trace(text):
    """Trace CSV -> [(cpu_seconds, step, size)]; tolerant of a header line.

    A header naming its columns decides their order (a column with 'time' or
    'cpu', one with 'step', one with 'size'); otherwise time, step, size.
    """
    order = (0, 1, 2)
    points = []
    for row in csv.reader(io.StringIO(text)):
        cells = [c.strip() for c in row]
        if not cells or not any(cells) or cells[0].startswith("#"):
            continue
        try:
            vals = [float(c) for c in cells]
        except ValueError:
            names = [c.lower() for c in cells]

            def col(*keys):
                return next((i for i, n in enumerate(names) if any(k in n for k in keys)), None)
            found = (col("time", "cpu", "sec"), col("step"), col("size"))
            if None not in found and len(set(found)) == 3:
                order = found
            continue
        if len(vals) <= max(order):
            continue
        points.append((vals[order[0]], int(vals[order[1]]), int(vals[order[2]])))
    return points


def parse_output(text):
    """A task's stdout -> (solver JSON object or None, trace text)."""
    trace = ""
    lines = text.split("\n")
    if TRACE_MARKER in lines:
        i = len(lines) - 1 - lines[::-1].index(TRACE_MARKER)
        text, trace = "\n".join(lines[:i]), "\n".join(lines[i + 1:])
    obj = None
    dec = json.JSONDecoder()
    pos = text.find("{")
    # The last complete object wins: anything the solver printed before its
    # JSON is skipped.
    while pos != -1:
        try:
            cand, end = dec.raw_decode(text, pos)
        except ValueError:
            pos = text.find("{", pos + 1)
            continue
        if isinstance(cand, dict) and "size" in cand:
            obj = cand
        pos = text.find("{", end)
    return obj, trace


def _read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except FileNotFoundError:
        return None


def task_state(out, task, joblog):
    """(state, record) for one task: state is 'pending', 'ok', 'interrupted' or 'error'."""
    tid = task["id"]
    stdout = _read(os.path.join(out, "runs", f"{tid}.out"))
    job = joblog.get(tid)
    if stdout is None or (job is None and not os.path.exists(
            os.path.join(out, "runs", f"{tid}.rc"))):
        return "pending", None
    if job is not None:
        rc, signal, host = job["exit"], job["signal"], job["host"]
    else:
        rc, signal, host = _int((_read(os.path.join(out, "runs", f"{tid}.rc")) or "").strip()), 0, None
    obj, trace = parse_output(stdout)
    rec = dict(obj) if obj else {}
    rec.update({"task": tid, "instance": task["instance"], "seed": task["seed"],
                "exit": rc})
    if task["target"] is not None:
        rec["target"] = task["target"]
    if host and host != ":":
        rec["host"] = host
    if obj is None:
        err = (_read(os.path.join(out, "runs", f"{tid}.out.err")) or "").strip()
        rec["error"] = err.splitlines()[-1] if err else f"no JSON on stdout (exit {rc})"
    if signal or obj is not None and obj.get("interrupted") is True:
        return "interrupted", rec
    if obj is None:
        return "error", rec
    if trace.strip():
        rec["trace"] = os.path.join("traces", f"{tid}.csv")
        rec["_trace_text"] = trace
    return "ok", rec


def collect(out, quiet=False):
    """Rebuild results.jsonl from the task outputs; returns counts per state."""
    camp, tasks = read_tasks(out)
    joblog, _ = read_joblog(out)
    counts = {"ok": 0, "error": 0, "interrupted": 0, "pending": 0}
    lines = []
    for task in tasks:
        state, rec = task_state(out, task, joblog)
        counts[state] += 1
        if state in ("ok", "error"):
            rec["status"] = state
            trace = rec.pop("_trace_text", None)
            if trace is not None:
                os.makedirs(os.path.join(out, "traces"), exist_ok=True)
                _write_atomic(os.path.join(out, rec["trace"]), trace.strip() + "\n")
            lines.append(json.dumps(rec, sort_keys=True) + "\n")
    _write_atomic(os.path.join(out, "results.jsonl"), "".join(lines))
    if not quiet:
        print(f"{len(tasks)} tasks: {counts['ok']} finished, {counts['error']} failed, "
              f"{counts['interrupted']} interrupted, {counts['pending']} pending; "
              f"results in {os.path.join(out, 'results.jsonl')}")
    return counts


def forget_unfinished(out, tasks, retry_errors):
    """Drop interrupted (and, if asked, failed) tasks from the joblog and
    runs/ so that GNU parallel's --resume runs them again."""
    joblog, lines = read_joblog(out)
    drop = set()
    for task in tasks:
        state, _ = task_state(out, task, joblog)
        if state == "interrupted" or state == "pending" or (retry_errors and state == "error"):
            drop.add(task["id"])
    for tid in drop:
        for suffix in (".out", ".out.err", ".out.seq", ".rc", ".out.tmp"):
            try:
                os.remove(os.path.join(out, "runs", f"{tid}{suffix}"))
            except FileNotFoundError:
                pass
    if lines:
        kept = [lines[0]] + [l for l in lines[1:]
                             if not (l.split("\t", 1)[0].isdigit()
                                     and int(l.split("\t", 1)[0]) in drop)]
        if len(kept) != len(lines):
            _write_atomic(os.path.join(out, "joblog"), "\n".join(kept) + "\n")
    return drop


# --------------------------------------------------------------------- run

def _fmt_time(seconds):
    return format(seconds, "g")


def cmd_run(args):
    if args.time < 1:
        raise UsageError("--time must be a positive whole number of seconds")
    if args.slurm and args.sshloginfile:
        raise UsageError("--slurm and --sshloginfile exclude each other")
    if args.target is not None and args.target_from:
        raise UsageError("--target and --target-from exclude each other")
    if args.target is not None and args.target < 0:
        raise UsageError("--target must not be negative")
    remote = bool(args.sshloginfile)
    if remote and not os.path.isfile(args.sshloginfile):
        raise UsageError(f"sshloginfile {args.sshloginfile!r} not found")
    seeds = parse_seeds(args.seeds)
    instances = expand_instances(args.instances, check=not remote)
    if not remote:
        # Absolute paths keep tasks valid whatever folder parallel or Slurm
        # runs them from; on ssh hosts the paths are the hosts' own.
        instances = [os.path.abspath(p) for p in instances]
    solver = find_solver(args.solver)
    if not remote:
        solver = check_solver(solver)
    known = {}
    if args.target_from:
        rows = read_index(args.target_from)
        idir = os.path.dirname(os.path.abspath(args.target_from))
        for inst in instances:
            known[inst] = known_optimum(inst, rows, idir, "--complement" in args.solver_arg)
            if known[inst] is None:
                warn(f"{inst}: no known optimum in {args.target_from}; runs use the full time")
    targets = dict(known) if args.target_from else {i: args.target for i in instances}
    tasks = build_tasks(instances, seeds, targets)
    out = os.path.abspath(args.out)
    camp = {"version": 1, "solver": solver, "time": args.time, "seeds": seeds,
            "instances": [{"path": i, "known_opt": known.get(i)} for i in instances],
            "solver_args": args.solver_arg, "trace": not args.no_trace,
            "tasks": [{k: t[k] for k in ("id", "instance", "seed", "target")} for t in tasks]}
    prepare_campaign(out, camp, tasks)
    if args.slurm:
        return write_slurm(out, camp, tasks, args)
    dropped = forget_unfinished(out, tasks, args.retry_errors)
    if not dropped:
        print(f"nothing to run: all {len(tasks)} tasks of {out} are done")
        collect(out)
        return EXIT_OK
    parallel = find_parallel()
    cmd = [parallel, "--colsep", r"\t", "--joblog", os.path.join(out, "joblog"),
           "--resume", "--results", os.path.join(out, "runs", "{1}.out"),
           "--halt", "never",
           # A hung solver must not stall the campaign.
           "--timeout", _fmt_time(max(2 * args.time, args.time + 60))]
    if args.jobs:
        cmd += ["-j", args.jobs]
    if remote:
        cmd += ["--sshloginfile", args.sshloginfile]
        if args.ssh:
            cmd += ["--ssh", args.ssh]
    if sys.stderr.isatty():
        cmd.append("--eta")
    cmd += ["-q", "sh", "-c", JOB_SCRIPT, "vcbench-job", solver, "{2}", "{3}", "{4}",
            _fmt_time(args.time), "0" if args.no_trace else "1"] + args.solver_arg
    print(f"running {len(dropped)} of {len(tasks)} tasks "
          f"({len(instances)} instances x {len(seeds)} seeds, {_fmt_time(args.time)} s each)",
          flush=True)
    with open(os.path.join(out, "tasks.tsv"), encoding="utf-8") as tasks_in:
        try:
            proc = subprocess.run(cmd, stdin=tasks_in, stdout=subprocess.DEVNULL)
            # parallel's status counts failed jobs, and vcsolve fails by
            # design on bad input; only parallel's own errors matter here.
            if proc.returncode == 255 or proc.returncode < 0:
                warn(f"GNU parallel stopped (status {proc.returncode})")
        except KeyboardInterrupt:
            warn("interrupted")
    counts = collect(out)
    if counts["pending"] or counts["interrupted"]:
        warn(f"{counts['pending'] + counts['interrupted']} tasks unfinished: "
             "run the same command again to resume")
    return EXIT_OK if counts["ok"] == len(tasks) else EXIT_INCOMPLETE


def array_range_of(indices):
    """[1,2,3,5,7,8] -> '1-3,5,7-8'."""
    parts, i = [], 0
    while i < len(indices):
        j = i
        while j + 1 < len(indices) and indices[j + 1] == indices[j] + 1:
            j += 1
        parts.append(str(indices[i]) if i == j else f"{indices[i]}-{indices[j]}")
        i = j + 1
    return ",".join(parts)


def _slurm_time(seconds):
    seconds = int(math.ceil(seconds))
    return f"{seconds // 3600}:{seconds // 60 % 60:02d}:{seconds % 60:02d}"


def write_slurm(out, camp, tasks, args):
    per = args.slurm_tasks_per_job
    if per < 1:
        raise UsageError("--slurm-tasks-per-job must be at least 1")
    todo = forget_unfinished(out, tasks, args.retry_errors)
    if not todo:
        print(f"nothing to run: all {len(tasks)} tasks of {out} are done")
        collect(out)
        return EXIT_OK
    chunks = sorted({(tid - 1) // per + 1 for tid in todo})
    array_range = array_range_of(chunks)
    if args.slurm_max_running:
        array_range += f"%{args.slurm_max_running}"
    slurm_dir = os.path.join(out, "slurm")
    os.makedirs(os.path.join(slurm_dir, "logs"), exist_ok=True)
    limit = per * (args.time + max(30, 0.1 * args.time)) + 60
    q = shlex.quote
    extra = "".join(f"#SBATCH {opt}\n" for opt in args.slurm_option)
    solver_args = " ".join(q(a) for a in camp["solver_args"])
    script = f"""#!/bin/bash
# vcbench campaign {out}: {len(todo)} of {len(tasks)} tasks, {per} per array task.
# Submit with: sbatch {q(os.path.join(slurm_dir, 'job.sh'))}
# When the array has ended: vcbench collect {q(out)}  (or vcbench report)
#SBATCH --job-name=vcbench
#SBATCH --array={array_range}
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
#SBATCH --time={_slurm_time(limit)}
#SBATCH --output={os.path.join(slurm_dir, 'logs', '%A_%a.log')}
{extra}set -u
out={q(out)}
per={per}

vcbench_job() {{
  sh -c {q(JOB_SCRIPT)} vcbench-job "$@"
}}

first=$(( (SLURM_ARRAY_TASK_ID - 1) * per + 1 ))
last=$(( first + per - 1 ))
id=$first
while [ "$id" -le "$last" ]; do
  line=$(sed -n "${{id}}p" "$out/tasks.tsv")
  if [ -n "$line" ] && [ ! -e "$out/runs/$id.out" ]; then
    IFS=$'\\t' read -r tid inst seed target <<< "$line"
    vcbench_job {q(camp['solver'])} "$inst" "$seed" "$target" {q(_fmt_time(camp['time']))} \\
      {"1" if camp["trace"] else "0"} {solver_args} \\
      > "$out/runs/$id.out.tmp" 2> "$out/runs/$id.out.err"
    echo $? > "$out/runs/$id.rc"
    # The output appears whole or not at all, so a task cut off by Slurm
    # stays pending and runs again on resubmission.
    mv "$out/runs/$id.out.tmp" "$out/runs/$id.out"
  fi
  id=$(( id + 1 ))
done
"""
    path = os.path.join(slurm_dir, "job.sh")
    _write_atomic(path, script)
    os.chmod(path, 0o755)
    print(f"wrote {path}: array {array_range} ({len(todo)} tasks)")
    if args.submit:
        sbatch = shutil.which("sbatch")
        if not sbatch:
            raise UsageError("--submit: sbatch not found")
        return EXIT_OK if subprocess.run([sbatch, path]).returncode == 0 else EXIT_INCOMPLETE
    print(f"submit with: sbatch {path}\nthen: vcbench report {out}")
    return EXIT_OK


# ------------------------------------------------------------------ report

def _short_names(paths):
    """The shortest path suffixes that still tell the instances apart."""
    comps = {p: [c for c in os.path.normpath(p).split(os.sep) if c] or [p] for p in paths}
    k = 1
    while True:
        names = {p: "/".join(c[-k:]) for p, c in comps.items()}
        if len(set(names.values())) == len(names) or k > max(len(c) for c in comps.values()):
            return names
        k += 1


def load_results(out):
    path = os.path.join(out, "results.jsonl")
    recs = []
    with open(path, encoding="utf-8") as f:
        for lineno, line in enumerate(f, 1):
            if line.strip():
                try:
                    recs.append(json.loads(line))
                except ValueError:
                    raise UsageError(f"{path}:{lineno}: not a JSON line")
    return recs


def summarize(camp, recs, known):
    """One row per instance, in campaign order."""
    by_inst = {}
    for r in recs:
        by_inst.setdefault(r["instance"], []).append(r)
    rows = []
    paths = [i["path"] for i in camp["instances"]]
    names = _short_names(paths)
    for path in paths:
        runs = by_inst.get(path, [])
        good = [r for r in runs if r.get("status") == "ok" and r.get("verified") is True
                and isinstance(r.get("size"), int)]
        sizes = [r["size"] for r in good]
        best = min(sizes) if sizes else None
        opt = known.get(path)
        ref = opt if opt is not None else best
        succ = [r for r in good if ref is not None and r["size"] <= ref]
        times = [float(r["cpu_time"]) for r in succ if r.get("cpu_time") is not None]
        steps = [int(r["step"]) for r in succ if r.get("step") is not None]
        first = runs[0] if runs else {}
        rows.append({
            "instance": names[path], "path": path,
            "n": first.get("n"), "m": first.get("m"), "known_opt": opt,
            "runs": len(runs), "best": best,
            "avg_size": statistics.mean(sizes) if sizes else None,
            "successes": len(succ),
            "success_rate": len(succ) / len(runs) if runs else None,
            "success_ref": "known" if opt is not None else "best",
            "avg_cpu_time": statistics.mean(times) if times else None,
            "median_cpu_time": statistics.median(times) if times else None,
            "avg_steps": statistics.mean(steps) if steps else None,
            "median_steps": statistics.median(steps) if steps else None,
            "unverified": sum(1 for r in runs if r.get("status") == "ok"
                              and r.get("verified") is not True),
            "failed": sum(1 for r in runs if r.get("status") == "error"),
            "_success_times": sorted(times),
        })
    return rows


CSV_COLUMNS = ["instance", "path", "n", "m", "known_opt", "runs", "best", "avg_size",
               "successes", "success_rate", "success_ref", "avg_cpu_time",
               "median_cpu_time", "avg_steps", "median_steps", "unverified", "failed"]


def _cell(v, digits=None):
    if v is None:
        return ""
    if digits is not None and isinstance(v, float):
        return f"{v:.{digits}f}"
    if isinstance(v, float) and v == int(v):
        return str(int(v))
    return str(v)


def render_markdown(rows, camp):
    head = ["Instance", "n", "m", "Opt", "Best", "Avg", "Success",
            "Avg time (s)", "Median time (s)", "Avg steps", "Median steps"]
    lines = ["| " + " | ".join(head) + " |",
             "|" + "|".join(["---"] + ["---:"] * (len(head) - 1)) + "|"]
    starred = False
    for r in rows:
        succ = f"{r['successes']}/{r['runs']}"
        if r["success_ref"] == "best" and r["runs"]:
            succ += "*"
            starred = True
        cells = [r["instance"], _cell(r["n"]), _cell(r["m"]), _cell(r["known_opt"]),
                 _cell(r["best"]), _cell(r["avg_size"], 2), succ,
                 _cell(r["avg_cpu_time"], 3), _cell(r["median_cpu_time"], 3),
                 _cell(r["avg_steps"], 0), _cell(r["median_steps"], 0)]
        lines.append("| " + " | ".join(cells) + " |")
    notes = [f"{len(camp['seeds'])} seeds, {_fmt_time(camp['time'])} s per run; times and "
             "steps are those of the successful runs."]
    if starred:
        notes.append("\\* no known optimum: success means reaching the best size of this campaign.")
    for r in rows:
        if r["failed"] or r["unverified"]:
            notes.append(f"{r['instance']}: {r['failed']} runs failed, "
                         f"{r['unverified']} covers not verified (counted as unsuccessful).")
    return "\n".join(lines) + "\n\n" + "\n".join(notes) + "\n"


def render_csv(rows):
    buf = io.StringIO()
    w = csv.writer(buf, lineterminator="\n")
    w.writerow(CSV_COLUMNS)
    for r in rows:
        # Full precision: the CSV is for further processing.
        w.writerow(["" if r[c] is None else str(r[c]) for c in CSV_COLUMNS])
    return buf.getvalue()


def best_over_time(points):
    """Trace points -> [(time, best size so far)], one per improvement."""
    out, best = [], None
    for t, _, size in sorted(points):
        if best is None or size < best:
            best = size
            out.append((t, size))
    return out


def plot(out, rows, recs):
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print("matplotlib not available: no plots (Debian package python3-matplotlib)")
        return []
    written = []
    fig, ax = plt.subplots(figsize=(7, 4.5))
    drawn = False
    for r in rows:
        ts = r["_success_times"]
        if not ts or not r["runs"]:
            continue
        # CPU time is counted in milliseconds at best; 0 cannot go on a log axis.
        xs = [max(t, 1e-3) for t in ts]
        ys = [(i + 1) / r["runs"] for i in range(len(xs))]
        ax.step([xs[0]] + xs, [0] + ys, where="post", label=r["instance"])
        drawn = True
    if drawn:
        ax.set_xscale("log")
        ax.set_xlabel("CPU time (s)")
        ax.set_ylabel("fraction of runs at the optimum")
        ax.set_ylim(0, 1.02)
        ax.set_title("Run-time distribution to the optimum")
        ax.grid(True, alpha=0.3)
        ax.legend(fontsize="small")
        fig.tight_layout()
        fig.savefig(os.path.join(out, "rtd.png"), dpi=120)
        written.append("rtd.png")
    plt.close(fig)

    fig, ax = plt.subplots(figsize=(7, 4.5))
    drawn = False
    for r in rows:
        curves = []
        for rec in recs:
            if rec["instance"] == r["path"] and rec.get("trace"):
                text = _read(os.path.join(out, rec["trace"])) or ""
                c = best_over_time(parse_trace(text))
                if c:
                    curves.append(c)
        ref = r["known_opt"] if r["known_opt"] is not None else r["best"]
        if not curves or ref is None:
            continue
        # The mean over runs is defined once every run has its first cover.
        start = max(max(c[0][0] for c in curves), 1e-3)
        end = max(max(c[-1][0] for c in curves), start * 1.001, camp_time(out))
        grid = [start * (end / start) ** (i / 199) for i in range(200)]
        ys = []
        for t in grid:
            vals = []
            for c in curves:
                v = None
                for ct, size in c:
                    if ct <= t:
                        v = size
                    else:
                        break
                vals.append(v)
            ys.append(statistics.mean(vals) - ref)
        ax.step(grid, ys, where="post", label=r["instance"])
        drawn = True
    if drawn:
        ax.set_xscale("log")
        ax.set_xlabel("CPU time (s)")
        ax.set_ylabel("mean best size minus optimum (or best found)")
        ax.set_title("Anytime behaviour (best cover size over time)")
        ax.grid(True, alpha=0.3)
        ax.legend(fontsize="small")
        fig.tight_layout()
        fig.savefig(os.path.join(out, "anytime.png"), dpi=120)
        written.append("anytime.png")
    plt.close(fig)
    return written


def camp_time(out):
    try:
        return float(load_campaign(out)["time"])
    except (UsageError, KeyError, TypeError, ValueError):
        return 0.0


def cmd_collect(args):
    counts = collect(os.path.abspath(args.out))
    return EXIT_OK if counts["pending"] == 0 and counts["interrupted"] == 0 else EXIT_INCOMPLETE


def cmd_report(args):
    out = os.path.abspath(args.out)
    camp = load_campaign(out)
    counts = collect(out, quiet=True)
    recs = load_results(out)
    known = {i["path"]: i.get("known_opt") for i in camp["instances"]}
    if args.index:
        rows = read_index(args.index)
        idir = os.path.dirname(os.path.abspath(args.index))
        for i in camp["instances"]:
            opt = known_optimum(i["path"], rows, idir, "--complement" in camp["solver_args"])
            if opt is not None:
                known[i["path"]] = opt
    rows = summarize(camp, recs, known)
    md = render_markdown(rows, camp)
    _write_atomic(os.path.join(out, "report.md"), md)
    _write_atomic(os.path.join(out, "report.csv"), render_csv(rows))
    print(md)
    written = ["report.md", "report.csv"]
    if not args.no_plots:
        written += plot(out, rows, recs)
    print("wrote " + ", ".join(os.path.join(out, w) for w in written))
    if counts["pending"] or counts["interrupted"]:
        warn(f"{counts['pending']} tasks pending, {counts['interrupted']} interrupted: "
             "the tables are partial")
        return EXIT_INCOMPLETE
    return EXIT_OK


# -------------------------------------------------------------------- main

def build_parser():
    p = argparse.ArgumentParser(
        prog="vcbench", description="Benchmark campaigns for vcsolve: instances x seeds "
        "on GNU parallel (local or ssh hosts) or Slurm, and their tables and plots.")
    sub = p.add_subparsers(dest="command", required=True)

    r = sub.add_parser("run", help="run (or resume) a campaign")
    r.add_argument("--instances", nargs="+", required=True, metavar="LIST_OR_GLOB",
                   help="instance paths, globs (quote them), or lists (@FILE, *.txt, *.list)")
    r.add_argument("--seeds", required=True, help="e.g. 1-20 or 1,3,5-9")
    # vcsolve takes whole CPU seconds.
    r.add_argument("--time", type=int, required=True, help="CPU seconds per run")
    r.add_argument("--out", required=True, metavar="RESULTS_DIR")
    r.add_argument("--target", type=int, help="stop each run at this cover size")
    r.add_argument("--target-from", metavar="INDEX.tsv",
                   help="per-instance target and known optimum from an index")
    r.add_argument("--solver", help="vcsolve binary (default: $VCBENCH_SOLVER, then "
                   "vcsolve beside vcbench, then on PATH)")
    r.add_argument("--solver-arg", action="append", default=[], metavar="ARG",
                   help="extra argument for vcsolve (repeatable)")
    r.add_argument("--no-trace", action="store_true", help="do not ask vcsolve for traces")
    r.add_argument("-j", "--jobs", help="parallel jobs per host (default: core count)")
    r.add_argument("--sshloginfile", metavar="FILE", help="GNU parallel's host list")
    r.add_argument("--ssh", metavar="CMD", help="ssh command for --sshloginfile")
    r.add_argument("--slurm", action="store_true", help="write a Slurm array job instead")
    r.add_argument("--slurm-option", action="append", default=[], metavar="OPT",
                   help="extra #SBATCH line, e.g. --slurm-option=--partition=short")
    r.add_argument("--slurm-tasks-per-job", type=int, default=1, metavar="K",
                   help="tasks run one after another by each array task (default 1)")
    r.add_argument("--slurm-max-running", type=int, metavar="N",
                   help="at most N array tasks at once")
    r.add_argument("--submit", action="store_true", help="run sbatch on the script")
    r.add_argument("--retry-errors", action="store_true",
                   help="also run again tasks whose solver failed")
    r.set_defaults(func=cmd_run)

    c = sub.add_parser("collect", help="gather finished tasks into results.jsonl")
    c.add_argument("out", metavar="RESULTS_DIR")
    c.set_defaults(func=cmd_collect)

    rep = sub.add_parser("report", help="tables (Markdown, CSV) and plots")
    rep.add_argument("out", metavar="RESULTS_DIR")
    rep.add_argument("--index", metavar="INDEX.tsv", help="known optima (overrides the run's)")
    rep.add_argument("--no-plots", action="store_true")
    rep.set_defaults(func=cmd_report)
    return p


def main(argv=None):
    args = build_parser().parse_args(argv)
    try:
        return args.func(args)
    except UsageError as e:
        warn(str(e))
        return EXIT_USAGE
    except OSError as e:
        warn(f"{e.filename or ''}: {e.strerror}" if e.filename else str(e))
        return EXIT_USAGE


if __name__ == "__main__":
    sys.exit(main())
