"""A campaign's results folder and the state of its tasks.

  campaign.json    what was asked for (solver, instances, seeds, time, tasks)
  tasks.tsv        one task per line: id, instance, seed, target (for people
                   and scripts; vcbench itself reads campaign.json)
  joblog           GNU parallel's joblog (local and --sshloginfile runs)
  runs/ID.out      a task's raw stdout: the solver's output, then its trace
  runs/ID.out.err  its stderr; runs/ID.rc its exit status (Slurm runs)
  traces/ID.csv    the trace, split out by `collect`
  results.jsonl    one JSON object per finished task, rebuilt by `collect`
  slurm/job.sh     the array job script (--slurm)
  .lock            held by the vcbench that runs the campaign
"""

import csv
import fcntl
import io
import json
import os
import re
import shlex
import signal

from .common import (BusyError, UsageError, read_text, show, to_int,
                     write_atomic, fmt_time)

CAMPAIGN_VERSION = 2
TRACE_MARKER = "#vcbench-trace"
# The job script's line after the solver's output when vcbench (or GNU
# parallel for it) stopped the task: whatever the solver then did, the task
# is unfinished, not failed.
STOP_MARKER = "#vcbench-stopped"
# Stands for the trace file in a task's arguments; the job script puts the
# path of a temporary file in its place.
TRACE_ARG = "@vcbench-trace@"
PLACEHOLDERS = ("instance", "seed", "time", "target", "trace")


# ------------------------------------------------------------------ solvers

def vcsolve_solver(path, args):
    return {"kind": "vcsolve", "path": path, "args": list(args)}


def command_solver(template, size_regex=None, time_regex=None, size_key=None, time_key=None):
    """A solver run by a command template such as
    'mysolver {instance} --seed {seed} --time {time}', its answer read from
    stdout by a regular expression or a JSON key."""
    try:
        words = shlex.split(template)
    except ValueError as e:
        raise UsageError(f"--command: {e}")
    if not words:
        raise UsageError("--command is empty")
    for w in words:
        for name in re.findall(r"\{([^{}]*)\}", w):
            if name not in PLACEHOLDERS:
                raise UsageError(f"--command: unknown placeholder {{{name}}}; "
                                 f"known: {', '.join('{' + p + '}' for p in PLACEHOLDERS)}")
    if "{instance}" not in template:
        raise UsageError("--command must contain {instance}")
    if (size_regex is None) == (size_key is None):
        raise UsageError("--command needs one of --size-regex and --size-key")
    for name, rx in (("--size-regex", size_regex), ("--time-regex", time_regex)):
        if rx is not None:
            try:
                re.compile(rx)
            except re.error as e:
                raise UsageError(f"{name} {rx!r}: {e}")
    return {"kind": "command", "template": words, "size_regex": size_regex,
            "time_regex": time_regex, "size_key": size_key, "time_key": time_key}


# vcsolve's short options (CLI11): those that take a value, and flags.
_VCSOLVE_SHORT_VALUE = set("fktWsowj")
_VCSOLVE_SHORT_FLAG = set("hVcqp")
_VCSOLVE_LONG_VALUE = {"--format", "--target", "--time", "--wall-limit", "--seed", "--output",
                       "--write", "--trace", "--verify", "--jobs", "--search", "--method",
                       "--kernel"}
_TRUE, _FALSE = ("true", "on", "yes", "1"), ("false", "off", "no", "0")


def vcsolve_options(args):
    """What vcbench must know of the arguments it passes on to vcsolve:
    {'complement': bool, 'jobs': int or None}, read as vcsolve reads them
    (-c, --complement, -j N, -jN, --jobs N, --jobs=N, short flags bundled
    as in -cq). A bundle with a letter vcsolve does not know and a c or j
    after it is refused: that letter might take the rest as its value."""
    complement, jobs = False, None
    i = 0

    def value_after(k):
        # A value is the next word unless that is another option ("-" is
        # standard input, a value).
        return args[k + 1] if k + 1 < len(args) and (
            args[k + 1] == "-" or not args[k + 1].startswith("-")) else None

    while i < len(args):
        a = args[i]
        i += 1
        if a == "--" or not a.startswith("-") or a == "-":
            continue
        if a.startswith("--"):
            name, eq, val = a.partition("=")
            if name == "--complement":
                if not eq or val.lower() in _TRUE:
                    complement = True
                elif val.lower() in _FALSE:
                    complement = False
                else:
                    raise UsageError(f"--solver-arg={a}: expected --complement alone")
                continue
            if name in _VCSOLVE_LONG_VALUE and not eq:
                val = value_after(i - 1)
                if val is not None:
                    i += 1
            if name == "--jobs":
                jobs = _jobs_value(val, jobs)
            continue
        letters = a[1:]
        for k, ch in enumerate(letters):
            if ch in _VCSOLVE_SHORT_FLAG:
                complement = complement or ch == "c"
                continue
            if ch in _VCSOLVE_SHORT_VALUE:
                val = letters[k + 1:]
                if not val:
                    val = value_after(i - 1)
                    if val is not None:
                        i += 1
                if ch == "j":
                    jobs = _jobs_value(val, jobs)
                break
            if "c" in letters[k + 1:] or "j" in letters[k + 1:]:
                raise UsageError(f"--solver-arg={a}: vcsolve has no short option -{ch}, so "
                                 "whether the rest holds -c or -j cannot be told; write the "
                                 "options apart, in their long form")
            # vcsolve refuses the word itself; nothing in it matters here.
            break
    return {"complement": complement, "jobs": jobs}


def _jobs_value(val, before):
    # A value vcsolve refuses makes every run fail with vcsolve's message.
    v = to_int(val)
    return v if v is not None and v >= 1 else before


def solver_jobs(solver):
    """How many searches one run of the solver runs side by side."""
    if solver["kind"] != "vcsolve":
        return 1
    return vcsolve_options(solver["args"])["jobs"] or 1


def solves_complement(solver):
    return solver["kind"] == "vcsolve" and vcsolve_options(solver["args"])["complement"]


def solver_traces(solver, trace):
    return trace if solver["kind"] == "vcsolve" else any("{trace}" in w for w in solver["template"])


def task_argv(solver, task, time, trace):
    """The argument vector of one task, with TRACE_ARG for the trace file."""
    if solver["kind"] == "vcsolve":
        argv = [solver["path"], task["instance"], "--json", "--time", fmt_time(time),
                "--seed", str(task["seed"])]
        if task["target"] is not None:
            argv += ["--target", str(task["target"])]
        if trace:
            argv += ["--trace", TRACE_ARG]
        return argv + solver["args"]
    values = {"instance": task["instance"], "seed": str(task["seed"]),
              "time": fmt_time(time), "trace": TRACE_ARG,
              "target": "" if task["target"] is None else str(task["target"])}
    argv = []
    for w in solver["template"]:
        # A word that asks for a target is left out of tasks that have none.
        if "{target}" in w and task["target"] is None:
            continue
        argv.append(re.sub(r"\{(" + "|".join(PLACEHOLDERS) + r")\}",
                           lambda m: values[m.group(1)], w))
    return argv


def solver_program(solver):
    return solver["path"] if solver["kind"] == "vcsolve" else solver["template"][0]


# ------------------------------------------------------------ campaign file

def build_tasks(instances, seeds, targets):
    # Seed-major, so that a campaign extended by more seeds only appends tasks
    # and the first finished tasks already cover every instance.
    tasks = []
    for seed in seeds:
        for inst in instances:
            tasks.append({"id": len(tasks) + 1, "instance": inst, "seed": seed,
                          "target": targets.get(inst)})
    return tasks


def _damaged(path, what):
    return UsageError(f"{show(path)} is damaged ({what}); remove the results folder "
                      "or restore the file")


def _check_campaign(camp, path):
    """Raise a clear error for a campaign.json that vcbench did not write."""
    if not isinstance(camp, dict):
        raise _damaged(path, "not a JSON object")
    if camp.get("version") == 1 and isinstance(camp.get("solver"), str):
        # Written by an earlier vcbench: the solver was always vcsolve.
        camp["solver"] = vcsolve_solver(camp["solver"], camp.get("solver_args", []))
    solver = camp.get("solver")
    if not isinstance(solver, dict) or solver.get("kind") not in ("vcsolve", "command"):
        raise _damaged(path, "no solver")
    if solver["kind"] == "vcsolve" and not (isinstance(solver.get("path"), str)
                                            and _str_list(solver.get("args"))):
        raise _damaged(path, "bad vcsolve entry")
    if solver["kind"] == "command" and not (_str_list(solver.get("template"))
                                            and solver["template"]):
        raise _damaged(path, "bad command entry")
    t = camp.get("time")
    if isinstance(t, bool) or not isinstance(t, (int, float)) or not t > 0:
        raise _damaged(path, "bad time")
    tt = camp.get("task_timeout")
    if not (tt is None or tt == "none" or _is_number(tt) and tt > 0):
        raise _damaged(path, "bad task timeout")
    if not isinstance(camp.get("trace"), bool):
        raise _damaged(path, "bad trace flag")
    if not isinstance(camp.get("seeds"), list) or not all(_is_int(s) for s in camp["seeds"]):
        raise _damaged(path, "bad seed list")
    insts = camp.get("instances")
    if not isinstance(insts, list) or not all(
            isinstance(i, dict) and isinstance(i.get("path"), str) and
            (i.get("known_opt") is None or _is_int(i.get("known_opt")))
            and isinstance(i.get("opt_bound", False), bool) for i in insts):
        raise _damaged(path, "bad instance list")
    tasks = camp.get("tasks")
    if not isinstance(tasks, list):
        raise _damaged(path, "no task list")
    for n, t in enumerate(tasks, 1):
        if not (isinstance(t, dict) and t.get("id") == n and isinstance(t.get("instance"), str)
                and _is_int(t.get("seed")) and (t.get("target") is None or _is_int(t["target"]))):
            raise _damaged(path, f"task {n}")
    return camp


def _is_number(v):
    return isinstance(v, (int, float)) and not isinstance(v, bool) and v == v


def _is_int(v):
    return isinstance(v, int) and not isinstance(v, bool)


def _str_list(v):
    return isinstance(v, list) and all(isinstance(a, str) for a in v)


def load_campaign(out):
    path = os.path.join(out, "campaign.json")
    try:
        with open(path, encoding="utf-8") as f:
            camp = json.load(f)
    except FileNotFoundError:
        raise UsageError(f"{show(out)} holds no campaign (no campaign.json)")
    except NotADirectoryError:
        raise UsageError(f"{show(out)} is not a folder")
    except OSError as e:
        raise UsageError(f"cannot read {show(path)}: {e.strerror}")
    except ValueError as e:
        raise _damaged(path, f"not JSON: {e}")
    return _check_campaign(camp, path)


def _tasks_text(tasks):
    return "".join(f"{t['id']}\t{t['instance']}\t{t['seed']}\t"
                   f"{'' if t['target'] is None else t['target']}\n" for t in tasks)


def _same_solver(a, b):
    if a["kind"] != b["kind"]:
        return False
    if a["kind"] == "vcsolve":
        return a["args"] == b["args"]
    return a == b


def prepare_campaign(out, camp, warn):
    """Create or reopen a results directory; refuse a different campaign."""
    os.makedirs(os.path.join(out, "runs"), exist_ok=True)
    path = os.path.join(out, "campaign.json")
    if os.path.exists(path):
        old = load_campaign(out)
        old_tasks = old["tasks"]
        if (old["time"] != camp["time"] or old["trace"] != camp["trace"]
                or not _same_solver(old["solver"], camp["solver"])
                or old_tasks != camp["tasks"][:len(old_tasks)]):
            raise UsageError(
                f"{show(out)} holds a different campaign (other time, solver or its "
                "options, instances or targets); use another --out")
        if isinstance(old.get("cwd"), str):
            camp["cwd"] = old["cwd"]
        if solver_program(old["solver"]) != solver_program(camp["solver"]):
            warn(f"solver changed from {show(solver_program(old['solver']))} to "
                 f"{show(solver_program(camp['solver']))}")
    write_atomic(path, json.dumps(camp, indent=1) + "\n")
    write_atomic(os.path.join(out, "tasks.tsv"), _tasks_text(camp["tasks"]))


class Lock:
    """The results folder's lock: one vcbench (and what it started) at a time.

    flock belongs to the open file, so GNU parallel and the solvers it starts
    hold it as long as they run when the descriptor is passed on to them: a
    vcbench killed outright leaves the folder locked until they have ended."""

    def __init__(self, out):
        self.path = os.path.join(out, ".lock")
        self.fd = os.open(self.path, os.O_RDWR | os.O_CREAT, 0o644)
        try:
            fcntl.flock(self.fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            holder = (os.pread(self.fd, 64, 0).decode(errors="replace").strip() or "?")
            os.close(self.fd)
            raise BusyError(f"{show(out)} is in use by another vcbench (pid {holder}) "
                            "or by the solvers it started; wait for it to end")
        os.ftruncate(self.fd, 0)
        os.pwrite(self.fd, f"{os.getpid()}\n".encode(), 0)

    def close(self):
        if self.fd is not None:
            os.close(self.fd)
            self.fd = None


# ------------------------------------------------------------------- joblog

def read_joblog(out):
    """{seq: {'host','exit','signal','runtime'}} from GNU parallel's joblog,
    the lines to keep, and whether the file needs rewriting.

    A line cut short by a kill (fewer than GNU parallel's nine columns, or
    no final newline) is not a finished job: it is dropped, so that one
    resume runs the job again and the next entry starts on a line of its own.
    """
    path = os.path.join(out, "joblog")
    text = read_text(path)
    entries = {}
    if text is None:
        return entries, [], False
    lines = text.split("\n")
    cut = lines[-1] != ""
    if not cut:
        lines.pop()
    keep = lines[:1]
    for i, line in enumerate(lines[1:], start=1):
        cells = line.split("\t")
        complete = not (cut and i == len(lines) - 1)
        if complete and len(cells) >= 9 and cells[0].isdigit():
            seq = int(cells[0])
            entries[seq] = {"host": cells[1], "exit": to_int(cells[6]),
                            "signal": to_int(cells[7]), "runtime": _float(cells[3])}
            keep.append(line)
    return entries, keep, len(keep) != len(lines) or cut


def _float(s):
    try:
        return float(s)
    except ValueError:
        return None


# ----------------------------------------------------------- solver output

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
        if len(vals) <= max(order) or not all(map(_finite, vals)):
            continue
        points.append((vals[order[0]], int(vals[order[1]]), int(vals[order[2]])))
    return points


def _finite(v):
    return v == v and v not in (float("inf"), float("-inf"))


def split_trace(text):
    """A task's stdout -> (the solver's own output, trace text)."""
    lines = text.split("\n")
    if TRACE_MARKER in lines:
        i = len(lines) - 1 - lines[::-1].index(TRACE_MARKER)
        return "\n".join(lines[:i]), "\n".join(lines[i + 1:])
    return text, ""


def json_objects(text):
    """Every complete JSON object in text, in order; anything else skipped."""
    dec = json.JSONDecoder()
    pos = text.find("{")
    while pos != -1:
        try:
            cand, end = dec.raw_decode(text, pos)
        except ValueError:
            pos = text.find("{", pos + 1)
            continue
        if isinstance(cand, dict):
            yield cand
        pos = text.find("{", end)


def parse_output(text):
    """vcsolve's stdout -> (its JSON object or None, trace text). The last
    object with a size wins: what the solver printed before it is skipped."""
    text, trace = split_trace(text)
    obj = None
    for cand in json_objects(text):
        if "size" in cand:
            obj = cand
    return obj, trace


def _key(obj, dotted):
    for part in dotted.split("."):
        if not isinstance(obj, dict) or part not in obj:
            return None
        obj = obj[part]
    return obj


def _last_match(rx, text):
    found = None
    for m in re.finditer(rx, text, re.MULTILINE):
        found = m.group(1) if m.groups() else m.group(0)
    return found


def parse_command_output(solver, text):
    """Another solver's stdout -> ({'size', 'cpu_time'} or None, trace text)."""
    text, trace = split_trace(text)
    if solver.get("size_key"):
        objs = [o for o in json_objects(text) if _key(o, solver["size_key"]) is not None]
        if not objs:
            return None, trace
        size = _key(objs[-1], solver["size_key"])
        tval = _key(objs[-1], solver["time_key"]) if solver.get("time_key") else None
    else:
        size = _last_match(solver["size_regex"], text)
        tval = _last_match(solver["time_regex"], text) if solver.get("time_regex") else None
    size = to_int(size) if not isinstance(size, bool) else None
    if size is None or size < 0:
        return None, trace
    rec = {"size": size}
    t = _float(str(tval)) if tval is not None and not isinstance(tval, bool) else None
    if t is not None and _finite(t):
        rec["cpu_time"] = t
    return rec, trace


# -------------------------------------------------------------- task state

def task_state(out, camp, task, joblog):
    """(state, record) for one task: 'pending', 'ok', 'error', 'timeout'
    (killed at the wall timeout: final, like 'error') or 'interrupted'
    (stopped by vcbench or a signal the solver caught: run again)."""
    tid = task["id"]
    runs = os.path.join(out, "runs")
    stdout = read_text(os.path.join(runs, f"{tid}.out"))
    job = joblog.get(tid)
    rc_text = read_text(os.path.join(runs, f"{tid}.rc"))
    if stdout is None or (job is None and rc_text is None):
        return "pending", None
    runtime = None
    timed_out = cut = False
    if job is not None:
        rc, signum, host, runtime = job["exit"], job["signal"], job["host"], job["runtime"]
        # GNU parallel logs a job it killed at --timeout with exit -1.
        timed_out = rc == -1
    else:
        rc, signum = to_int(rc_text.strip()), 0
        host = (read_text(os.path.join(runs, f"{tid}.host")) or "").strip() or None
        # An unreadable status is a task cut short while writing it.
        cut = rc is None
    if not signum and rc is not None and 128 < rc < 128 + 32:
        # The shell's status for a solver killed by signal N is 128 + N.
        signum = rc - 128
    solver = camp["solver"]
    stopped, limit, stdout = _stop_marks(stdout)
    if stopped and limit is not None and runtime is not None and runtime >= limit:
        timed_out = True
    if solver["kind"] == "vcsolve":
        obj, trace = parse_output(stdout)
    else:
        obj, trace = parse_command_output(solver, stdout)
    rec = dict(obj) if obj else {}
    if solver["kind"] == "command" and obj is not None:
        rec["verified"] = None
    rec.update({"task": tid, "instance": task["instance"], "seed": task["seed"], "exit": rc})
    if runtime is not None:
        rec["job_runtime"] = runtime
    if task["target"] is not None:
        rec["target"] = task["target"]
    if host and host != ":":
        rec["host"] = host
    if timed_out:
        rec["error"] = "killed at the wall timeout"
        return "timeout", rec
    if cut or stopped or obj is not None and obj.get("interrupted") is True:
        return "interrupted", rec
    if obj is None:
        err = (read_text(os.path.join(runs, f"{tid}.out.err")) or "").strip()
        rec["error"] = err.splitlines()[-1] if err else f"no result on stdout (exit {rc})"
        if signum:
            rec["signal"] = _signal_name(signum)
            rec["error"] = f"killed by {rec['signal']}" + (f": {rec['error']}" if err else "")
        return "error", rec
    if trace.strip():
        rec["trace"] = os.path.join("traces", f"{tid}.csv")
        rec["_trace_text"] = trace
    return "ok", rec


def _stop_marks(stdout):
    """(stopped, timeout or None, the output without the job script's mark)."""
    text, trace = split_trace(stdout)
    lines = text.split("\n")
    marks = [l for l in lines if l.startswith(STOP_MARKER)]
    if not marks:
        return False, None, stdout
    kept = "\n".join(l for l in lines if not l.startswith(STOP_MARKER))
    m = re.fullmatch(re.escape(STOP_MARKER) + r" timeout=(\d+)", marks[-1].strip())
    if text != stdout:
        kept += "\n" + TRACE_MARKER + "\n" + trace
    return True, int(m.group(1)) if m else None, kept


def _signal_name(signum):
    try:
        return signal.Signals(signum).name
    except ValueError:
        return f"signal {signum}"


# Outcomes a resume keeps (--retry-errors runs the last two anew).
FINAL_STATES = ("ok", "error", "timeout")


def collect(out, quiet=False, warn=None):
    """Rebuild results.jsonl and traces/ from the task outputs.

    Returns the counts per state and the records of the finished tasks (with
    their trace text under '_trace_text'). With warn given, a folder that
    cannot be written (another user's campaign, a read-only copy) is only
    warned about: the records are still returned."""
    camp = load_campaign(out)
    joblog, _, _ = read_joblog(out)
    counts = {"ok": 0, "error": 0, "timeout": 0, "interrupted": 0, "pending": 0}
    recs = []
    for task in camp["tasks"]:
        state, rec = task_state(out, camp, task, joblog)
        counts[state] += 1
        if state in FINAL_STATES:
            rec["status"] = state
            recs.append(rec)
    try:
        for rec in recs:
            if rec.get("_trace_text") is not None:
                os.makedirs(os.path.join(out, "traces"), exist_ok=True)
                write_atomic(os.path.join(out, rec["trace"]), rec["_trace_text"].strip() + "\n")
        write_atomic(os.path.join(out, "results.jsonl"),
                     "".join(json.dumps({k: v for k, v in r.items() if not k.startswith("_")},
                                        sort_keys=True) + "\n" for r in recs))
    except OSError as e:
        if warn is None:
            raise
        warn(f"cannot update {show(out)}: {e.strerror}; reporting from the task outputs")
    if not quiet:
        timeouts = f"{counts['timeout']} timed out, " if counts["timeout"] else ""
        print(f"{len(camp['tasks'])} tasks: {counts['ok']} finished, {counts['error']} failed, "
              f"{timeouts}{counts['interrupted']} interrupted, {counts['pending']} pending; "
              f"results in {show(os.path.join(out, 'results.jsonl'))}")
    return counts, recs


def forget_unfinished(out, camp, retry_errors):
    """Drop interrupted, pending (and, if asked, failed and timed-out) tasks from the
    joblog and runs/ so that GNU parallel's --resume runs them again."""
    joblog, keep, rewrite = read_joblog(out)
    drop = set()
    for task in camp["tasks"]:
        state, _ = task_state(out, camp, task, joblog)
        if state in ("interrupted", "pending") or (retry_errors and state in ("error", "timeout")):
            drop.add(task["id"])
    for tid in drop:
        for suffix in (".out", ".out.err", ".out.seq", ".rc", ".out.tmp", ".host"):
            try:
                os.remove(os.path.join(out, "runs", f"{tid}{suffix}"))
            except FileNotFoundError:
                pass
    if keep:
        kept = keep[:1] + [l for l in keep[1:] if int(l.split("\t", 1)[0]) not in drop]
        if rewrite or len(kept) != len(keep):
            write_atomic(os.path.join(out, "joblog"), "\n".join(kept) + "\n")
    return drop
