"""Running a campaign's tasks: GNU parallel (here or over ssh) or a Slurm
array job.

Nothing vcbench was given goes into a command template. GNU parallel's
template is fixed text, and each task's arguments arrive as input data,
which GNU parallel substitutes without interpreting; the Slurm script holds
them in bash arrays, every word quoted by shlex.
"""

import ctypes
import hashlib
import math
import os
import platform
import shlex
import shutil
import signal
import subprocess
import sys
import time

from .campaign import (STOP_MARKER, TRACE_ARG, collect, forget_unfinished, solver_jobs,
                       solver_traces, task_argv)
from .common import (BusyError, EXIT_FAILED, EXIT_INCOMPLETE, EXIT_OK, UsageError, fmt_time,
                     show, warn, write_atomic)

# The command every task runs, wherever it runs (locally, over ssh, in a
# Slurm array task). It is plain sh so that remote hosts need nothing but the
# solver, and it appends the trace to stdout so that GNU parallel brings it
# back with the result even from another machine.
# Arguments: trace(0|1), the task's words as one shell-quoted string (made
# by shlex.join, so eval only splits them), the folder relative paths
# are taken from on this machine (GNU parallel's own host, ':'; remote hosts
# take them from the login folder, as ssh does), and the wall timeout GNU
# parallel has been given, if any.
JOB_SCRIPT = r"""trace=$1 cwd=$3 limit=$4
eval "set -- $2"
if [ -n "$cwd" ] && [ "${PARALLEL_SSHLOGIN:-:}" = : ]; then cd "$cwd" || exit 125; fi
t=
if [ "$trace" = 1 ]; then
  t=$(mktemp "${TMPDIR:-/tmp}/vcbench-trace.XXXXXX") || exit 125
  for a do
    shift
    if [ "$a" = '@vcbench-trace@' ]; then set -- "$@" "$t"; else set -- "$@" "$a"; fi
  done
fi
# A stop request reaches the solver as well; the trace is still appended and
# its file removed once the solver has ended, and the task is marked as
# stopped, so that a solver that dies of the stop is not taken as failed.
# With the timeout beside it, a job that ran that long was stopped by it
# (GNU parallel's joblog shows that only when the job took long to end).
stopped=
trap 'stopped=1' TERM INT HUP
"$@"
rc=$?
if [ -n "$stopped" ]; then
  echo
  echo "#vcbench-stopped${limit:+ timeout=$limit}"
fi
if [ -n "$t" ]; then
  echo
  echo '#vcbench-trace'
  cat "$t"
  rm -f "$t"
fi
exit $rc
"""
assert TRACE_ARG in JOB_SCRIPT and STOP_MARKER in JOB_SCRIPT

# GNU parallel's input: one record a task, NUL-terminated, fields split by
# the unit separator; neither can occur in an argument.
FIELD_SEP = "\x1f"


# ------------------------------------------------------------------ solver

def find_solver(given):
    """--solver, else $VCBENCH_SOLVER, else vcsolve beside this program, else PATH."""
    if given:
        return given
    env = os.environ.get("VCBENCH_SOLVER")
    if env:
        return env
    # Beside the vcbench started, or beside the one a link leads to.
    for folder in dict.fromkeys([os.path.dirname(os.path.abspath(sys.argv[0])),
                                 os.path.dirname(os.path.realpath(sys.argv[0]))]):
        beside = os.path.join(folder, "vcsolve")
        if os.path.isfile(beside) and os.access(beside, os.X_OK):
            return beside
    on_path = shutil.which("vcsolve")
    if on_path:
        return on_path
    raise UsageError("vcsolve not found: pass --solver PATH or set VCBENCH_SOLVER")


def check_program(path, what="solver"):
    if os.sep not in path:
        found = shutil.which(path)
        if found:
            return found
    if not (os.path.isfile(path) and os.access(path, os.X_OK)):
        raise UsageError(f"{what} {show(path)} is not an executable file")
    return os.path.abspath(path)


def solver_version(program):
    """The first line `PROGRAM --version` prints, or None."""
    try:
        p = subprocess.run([program, "--version"], capture_output=True, timeout=10,
                           stdin=subprocess.DEVNULL)
    except (OSError, subprocess.SubprocessError):
        return None
    text = p.stdout.decode(errors="replace").strip()
    return text.splitlines()[0] if p.returncode == 0 and text else None


def cpu_model():
    try:
        with open("/proc/cpuinfo", encoding="utf-8", errors="replace") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or platform.machine() or None


def machine():
    return {"host": platform.node(), "cpu_model": cpu_model(), "cores": os.cpu_count()}


def find_parallel():
    exe = shutil.which("parallel")
    if exe:
        try:
            ver = subprocess.run([exe, "--version"], capture_output=True, text=True,
                                 timeout=30, stdin=subprocess.DEVNULL).stdout
        except (OSError, subprocess.SubprocessError):
            ver = ""
        if "GNU parallel" in ver:
            return exe
    raise UsageError("GNU parallel not found (Debian package 'parallel'); "
                     "moreutils' parallel will not do")


def parse_jobs(text):
    """-j: a positive number of runs per host. GNU parallel reads 0 as "as
    many as possible", which for solvers that each fill a core means far more
    runs than cores; it is refused."""
    if text is None:
        return None
    if not text.isdigit() or int(text) < 1:
        raise UsageError(f"-j {text!r}: expected a whole number of runs per host, at least 1")
    return str(int(text))


def parse_task_timeout(text):
    """--task-timeout: wall seconds, or 'none'."""
    if text is None:
        return None
    if text.strip().lower() == "none":
        return "none"
    try:
        v = float(text)
    except ValueError:
        v = float("nan")
    if not v > 0 or v == float("inf"):
        raise UsageError(f"--task-timeout {text!r}: expected a positive number of wall "
                         "seconds, or none")
    return int(v) if v == int(v) else v


def task_timeout(camp):
    """Wall seconds a task may run before it is killed, or None for no limit.
    By default twice the CPU seconds the run may use (--time for each of
    the solver's searches: vcsolve's --jobs), and at least a minute more:
    a loaded machine, reading a large graph and stopping take wall time
    the CPU limit does not count."""
    given = camp.get("task_timeout")
    if given == "none":
        return None
    if given is not None:
        return given
    cpu = camp["time"] * solver_jobs(camp["solver"])
    return max(2 * cpu, cpu + 60)


# ---------------------------------------------------------------- stopping

class Stop(Exception):
    def __init__(self, signum):
        super().__init__(signal.Signals(signum).name)
        self.signum = signum


def _raise_stop(signum, _frame):
    raise Stop(signum)


STOP_SIGNALS = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)


def _die_with_parent(parent):
    """In the child before exec: take SIGTERM when vcbench dies, even by
    SIGKILL, so that GNU parallel stops its jobs instead of running on."""
    signal.pthread_sigmask(signal.SIG_UNBLOCK, STOP_SIGNALS)
    try:
        libc = ctypes.CDLL(None, use_errno=True)
        libc.prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
    except (OSError, AttributeError):
        pass
    if os.getppid() != parent:
        os._exit(1)


def _session_members(sid):
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", "rb") as f:
                stat = f.read()
        except OSError:
            continue
        # The fields after the command name, which may hold anything.
        fields = stat[stat.rfind(b")") + 2:].split()
        if len(fields) > 3 and int(fields[3]) == sid:
            pids.append(int(entry))
    return pids


def stop_session(proc, grace=20.0):
    """Stop GNU parallel (which stops its jobs), then anything left in its
    session: the jobs run in process groups of their own."""
    if proc.poll() is None:
        try:
            os.kill(proc.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            proc.wait(timeout=grace)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
    for pid in _session_members(proc.pid):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


# -------------------------------------------------------------------- local

def parallel_input(camp):
    trace = solver_traces(camp["solver"], camp["trace"])
    limit = task_timeout(camp)
    # Whole seconds: parallel refuses the exponent of "1e+07".
    limit = "" if limit is None else str(math.ceil(limit))
    recs = []
    for task in camp["tasks"]:
        words = task_argv(camp["solver"], task, camp["time"], trace)
        for w in words:
            if "\0" in w or FIELD_SEP in w:
                raise UsageError(f"argument {show(w)} holds a NUL or unit separator")
        recs.append(f"{task['id']}{FIELD_SEP}{int(trace)}{FIELD_SEP}{shlex.join(words)}"
                    f"{FIELD_SEP}{camp.get('cwd') or ''}{FIELD_SEP}{limit}\0")
    return "".join(recs)


def run_local(out, camp, args, lock):
    """Run the unfinished tasks through GNU parallel; returns the exit status."""
    tasks = camp["tasks"]
    dropped = forget_unfinished(out, camp, args.retry_errors)
    if not dropped:
        print(f"nothing to run: all {len(tasks)} tasks of {show(out)} are done")
        return final_status(collect(out), camp)
    parallel = find_parallel()
    input_path = os.path.join(out, "parallel.tasks")
    write_atomic(input_path, parallel_input(camp))
    # Run from the results folder, so that its path, whatever it holds,
    # never goes into GNU parallel's templates.
    cmd = [parallel, "--null", "--trim", "n", "--colsep", FIELD_SEP, "-a", "parallel.tasks",
           "--joblog", "joblog", "--resume", "--results", "runs/{1}.out",
           "--halt", "never",
           # A stopped solver gets time to report what it found.
           "--term-seq", "TERM,2000,TERM,1000,KILL,25"]
    limit = task_timeout(camp)
    if limit is not None:
        # A hung solver must not stall the campaign.
        cmd += ["--timeout", str(math.ceil(limit))]
    if args.jobs:
        cmd += ["-j", args.jobs]
    if args.sshloginfile:
        cmd += ["--sshloginfile", os.path.abspath(args.sshloginfile)]
        if args.ssh:
            cmd += ["--ssh", args.ssh]
    if sys.stderr.isatty():
        cmd.append("--eta")
    cmd += ["-q", "sh", "-c", JOB_SCRIPT, "vcbench-job", "{2}", "{3}", "{4}", "{5}"]
    print(f"running {len(dropped)} of {len(tasks)} tasks "
          f"({len(camp['instances'])} instances x {len(camp['seeds'])} seeds, "
          f"{fmt_time(camp['time'])} s each)", flush=True)
    old = {s: signal.signal(s, _raise_stop) for s in STOP_SIGNALS}
    proc = relay = None
    stopped = None
    try:
        parent = os.getpid()
        # A stop request between the fork and knowing the child's pid would
        # leave GNU parallel running: it waits until the pid is known.
        signal.pthread_sigmask(signal.SIG_BLOCK, STOP_SIGNALS)
        try:
            relay, stderr = start_relay()
            try:
                proc = subprocess.Popen(cmd, cwd=out, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=stderr,
                                        start_new_session=True, pass_fds=(lock.fd,),
                                        preexec_fn=lambda: _die_with_parent(parent))
            finally:
                os.close(stderr)
        finally:
            signal.pthread_sigmask(signal.SIG_UNBLOCK, STOP_SIGNALS)
        rc = proc.wait()
        # parallel's status counts failed jobs, and solvers fail by design
        # on bad input; only parallel's own errors matter here.
        if rc == 255 or rc < 0:
            warn(f"GNU parallel stopped (status {rc})")
    except Stop as e:
        stopped = e
    finally:
        # Signals that arrive while stopping must not cut the stopping short.
        for s in old:
            signal.signal(s, signal.SIG_IGN)
        if proc is not None:
            stop_session(proc)
        if relay is not None:
            wait_relay(relay)
        for s, h in old.items():
            signal.signal(s, h)
        try:
            os.remove(input_path)
        except OSError:
            pass
    if stopped:
        warn(f"stopped by {stopped}")
    return final_status(collect(out), camp)


TIMEOUT_WARNING = b"parallel: Warning: This job was killed because it timed out:"


def start_relay():
    """A process of its own that passes GNU parallel's messages on
    (relay_parallel_stderr); returns its pid and the pipe's end for GNU
    parallel. It ignores the stop signals and ends when GNU parallel does,
    so that GNU parallel, stopping, never writes into a pipe that nobody
    reads, even when vcbench is killed outright."""
    r, w = os.pipe()
    pid = os.fork()
    if pid == 0:
        try:
            os.close(w)
            for s in STOP_SIGNALS:
                signal.signal(s, signal.SIG_IGN)
            signal.pthread_sigmask(signal.SIG_UNBLOCK, STOP_SIGNALS)
            relay_parallel_stderr(r, os.fdopen(2, "wb", closefd=False))
        finally:
            os._exit(0)
    os.close(r)
    return pid, w


def wait_relay(pid, timeout=5.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if os.waitpid(pid, os.WNOHANG)[0]:
            return
        time.sleep(0.02)


def relay_parallel_stderr(fd, to=None):
    """GNU parallel's messages, less the job script it prints after each
    timeout (vcbench names the task in one line instead). --eta's updates,
    which end in no newline, pass at once."""
    to = to or sys.stderr.buffer
    skipping, buf = False, b""

    def put(data):
        try:
            to.write(data)
            to.flush()
        except (OSError, ValueError):
            pass

    while True:
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            chunk = b""
        buf += chunk
        while b"\n" in buf or (not chunk and buf):
            line, nl, buf = buf.partition(b"\n")
            line += nl
            if line.startswith(TIMEOUT_WARNING):
                skipping = True
            elif skipping and (line.startswith(b"' vcbench-job ") or
                               b"exit $rc' vcbench-job " in line):
                # The line after the script's end, with the task's words.
                skipping = False
            elif skipping and not (line.startswith(b"parallel: ")
                                   and not line.startswith(b"parallel: Warning: sh -c ")):
                pass
            else:
                skipping = False
                put(line)
        if not chunk:
            break
        if not skipping and b"\r" in buf:
            put(buf)
            buf = b""
    os.close(fd)


def final_status(collected, camp):
    counts, recs = collected
    total = len(camp["tasks"])
    for r in recs:
        if r["status"] == "timeout":
            limit = task_timeout(camp)
            warn(f"task {r['task']} ({show(os.path.basename(r['instance']))}, seed {r['seed']}) "
                 f"killed at the {fmt_time(limit) if limit else '?'} s wall timeout "
                 "(--task-timeout)")
    if counts["pending"] or counts["interrupted"]:
        warn(f"{counts['pending'] + counts['interrupted']} tasks unfinished: "
             "run the same command again to resume")
        return EXIT_INCOMPLETE
    if counts["error"] or counts["timeout"]:
        what = " and ".join(w for n, w in ((counts["error"], f"{counts['error']} failed"),
                                           (counts["timeout"], f"{counts['timeout']} timed out"))
                            if n)
        warn(f"of {total} runs, {what} (see results.jsonl); running again will not change "
             "that, --retry-errors runs them anew")
        return EXIT_FAILED
    return EXIT_OK


# -------------------------------------------------------------------- Slurm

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


def slurm_time(seconds):
    seconds = int(math.ceil(seconds))
    return f"{seconds // 3600}:{seconds // 60 % 60:02d}:{seconds % 60:02d}"


def _printable(text, what):
    if not text.isprintable():
        raise UsageError(f"{what} {text!r} holds a newline or another control character")
    return text


def sbatch_path(folder, pattern, what):
    """A file-name pattern in a folder, for an #SBATCH line. sbatch splits
    those lines itself: double quotes keep blanks, but no quote character can
    be written inside, and % in the folder's name must be doubled so that it
    does not start a pattern."""
    _printable(folder, what)
    if '"' in folder or "'" in folder or "\\" in folder:
        raise UsageError(f"{what} {show(folder)}: sbatch cannot read a quote or backslash "
                         "in a path; choose another --out for Slurm")
    return '"' + os.path.join(folder.replace("%", "%%"), pattern) + '"'


def slurm_job_name(out):
    """A job name of this campaign's own, so that its arrays can be found."""
    return "vcbench-" + hashlib.sha1(os.fsencode(out)).hexdigest()[:10]


def check_no_array_running(name):
    """Refuse to write a new array while one of the campaign's arrays is still
    queued or running: its running tasks would be started a second time."""
    squeue = shutil.which("squeue")
    if not squeue:
        return
    try:
        p = subprocess.run([squeue, "--me", "-h", "-n", name, "-o", "%F"], capture_output=True,
                           text=True, timeout=60, stdin=subprocess.DEVNULL)
    except (OSError, subprocess.SubprocessError):
        return
    jobs = sorted(set(p.stdout.split())) if p.returncode == 0 else []
    if jobs:
        raise BusyError(f"Slurm job {', '.join(jobs)} of this campaign is still queued or "
                        "running; wait for it to end (or scancel it), then run again")


def write_slurm(out, camp, args):
    tasks = camp["tasks"]
    per = args.slurm_tasks_per_job
    if per < 1:
        raise UsageError("--slurm-tasks-per-job must be at least 1")
    if args.slurm_max_running is not None and args.slurm_max_running < 1:
        raise UsageError("--slurm-max-running must be at least 1")
    for opt in args.slurm_option:
        _printable(opt, "--slurm-option")
    name = slurm_job_name(out)
    check_no_array_running(name)
    slurm_dir = os.path.join(out, "slurm")
    log_pattern = sbatch_path(os.path.join(slurm_dir, "logs"), "%A_%a.log", "--out")
    todo = sorted(forget_unfinished(out, camp, args.retry_errors))
    if not todo:
        print(f"nothing to run: all {len(tasks)} tasks of {show(out)} are done")
        return final_status(collect(out), camp)
    chunks = sorted({(tid - 1) // per + 1 for tid in todo})
    array_range = array_range_of(chunks)
    if args.slurm_max_running:
        array_range += f"%{args.slurm_max_running}"
    os.makedirs(os.path.join(slurm_dir, "logs"), exist_ok=True)
    # Each array task has a core for each of the solver's searches, so a
    # run needs about --time of wall time; --task-timeout, when given,
    # is the wall time to allow each task instead.
    cpus = solver_jobs(camp["solver"])
    given = camp.get("task_timeout")
    each = given if isinstance(given, (int, float)) else camp["time"] + max(30, 0.1 * camp["time"])
    limit = per * each + 60
    q = shlex.quote
    trace = solver_traces(camp["solver"], camp["trace"])
    wanted = set(todo)
    table = "".join(f"  [{t['id']}]={q(shlex.join(task_argv(camp['solver'], t, camp['time'], trace)))}\n"
                    for t in tasks if t["id"] in wanted)
    extra = "".join(f"#SBATCH {opt}\n" for opt in args.slurm_option)
    path = os.path.join(slurm_dir, "job.sh")
    script = f"""#!/bin/bash
#SBATCH --job-name={name}
#SBATCH --array={array_range}
#SBATCH --ntasks=1
#SBATCH --cpus-per-task={cpus}
#SBATCH --time={slurm_time(limit)}
#SBATCH --output={log_pattern}
{extra}# vcbench campaign: {len(todo)} of {len(tasks)} tasks, {per} per array task.
# Submit with: sbatch {q(path)}
# When the array has ended: vcbench collect {q(out)}  (or vcbench report)
set -u
out={q(out)}
per={per}
trace={int(trace)}
job={q(JOB_SCRIPT)}
# The words of each unfinished task, by task id.
declare -a task=(
{table})

first=$(( (SLURM_ARRAY_TASK_ID - 1) * per + 1 ))
last=$(( first + per - 1 ))
for (( id = first; id <= last; id++ )); do
  [ -n "${{task[$id]+set}}" ] || continue
  [ -e "$out/runs/$id.out" ] && continue
  sh -c "$job" vcbench-job "$trace" "${{task[$id]}}" "" "" \\
    > "$out/runs/$id.out.tmp" 2> "$out/runs/$id.out.err"
  echo $? > "$out/runs/$id.rc"
  hostname > "$out/runs/$id.host" 2> /dev/null
  # The output appears whole or not at all, so a task cut off by Slurm
  # stays pending and runs again on resubmission.
  mv "$out/runs/$id.out.tmp" "$out/runs/$id.out"
done
"""
    write_atomic(path, script, mode=0o755)
    print(f"wrote {show(path)}: array {array_range} ({len(todo)} tasks)")
    if args.submit:
        sbatch = shutil.which("sbatch")
        if not sbatch:
            raise UsageError("--submit: sbatch not found")
        p = subprocess.run([sbatch, path], stdin=subprocess.DEVNULL)
        if p.returncode != 0:
            warn(f"sbatch failed (status {p.returncode})")
            return EXIT_FAILED
        return EXIT_OK
    print(f"submit with: sbatch {q(path)}\nthen: vcbench report {q(out)}")
    return EXIT_OK
