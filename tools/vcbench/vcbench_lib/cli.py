"""The vcbench command: run, collect, report."""

import argparse
import os
import signal
import sys
import textwrap

from . import __version__
from .campaign import (CAMPAIGN_VERSION, Lock, build_tasks, collect, command_solver,
                       load_campaign, prepare_campaign, solves_complement, vcsolve_solver)
from .common import (EXIT_INCOMPLETE, EXIT_OK, EXIT_USAGE, UsageError, show, warn,
                     write_atomic)
from .instances import expand_instances, index_entry, known_entry, parse_seeds, read_index
from .launch import (check_program, find_solver, final_status, machine, parse_jobs,
                     parse_task_timeout, run_local, solver_version, write_slurm)
from .plots import LINES, plot
from .report import render_csv, render_markdown, summarize


def _positive_number(text):
    try:
        v = float(text)
    except ValueError:
        v = float("nan")
    if not v > 0 or v == float("inf"):
        raise argparse.ArgumentTypeError(f"expected a positive number of seconds, not {text!r}")
    return int(v) if v == int(v) else v


def _solver_of(args, remote):
    generic = args.command is not None
    if generic and (args.solver or args.solver_arg):
        raise UsageError("--command replaces --solver and --solver-arg")
    if not generic and (args.size_regex or args.size_key or args.time_regex or args.time_key):
        raise UsageError("--size-regex, --size-key, --time-regex and --time-key go with --command")
    if generic:
        solver = command_solver(args.command, args.size_regex, args.time_regex,
                                args.size_key, args.time_key)
        if not remote:
            solver["template"][0] = check_program(solver["template"][0])
        return solver
    path = find_solver(args.solver)
    if not remote:
        path = check_program(path)
    return vcsolve_solver(path, args.solver_arg)


def cmd_run(args):
    if args.slurm and args.sshloginfile:
        raise UsageError("--slurm and --sshloginfile exclude each other")
    if args.target is not None and args.target_from:
        raise UsageError("--target and --target-from exclude each other")
    if args.target is not None and args.target < 0:
        raise UsageError("--target must not be negative")
    if not args.out:
        raise UsageError("--out is empty")
    args.jobs = parse_jobs(args.jobs)
    args.task_timeout = parse_task_timeout(args.task_timeout)
    # argparse takes a value of exactly "--" for its end-of-options mark and
    # hands over an empty list instead; for a solver it is a word like any other.
    args.solver_arg = ["--" if a == [] else a for a in args.solver_arg]
    remote = bool(args.sshloginfile)
    if remote and not os.path.isfile(args.sshloginfile):
        raise UsageError(f"sshloginfile {show(args.sshloginfile)} not found")
    seeds = parse_seeds(args.seeds)
    solver = _solver_of(args, remote)
    # Refuses solver arguments whose meaning cannot be told, before any run.
    solves_complement(solver)
    instances = expand_instances(args.instances, check=not remote)
    if not remote:
        # Absolute paths keep tasks valid whatever folder parallel or Slurm
        # runs them from; on ssh hosts the paths are the hosts' own.
        instances = [os.path.abspath(p) for p in instances]
    known, bound = {}, {}
    if args.target_from:
        rows = read_index(args.target_from)
        idir = os.path.dirname(os.path.abspath(args.target_from))
        complement = solves_complement(solver)
        for inst in instances:
            known[inst], bound[inst], why = index_entry(inst, rows, idir, complement)
            if known[inst] is None:
                why = why or f"no known optimum in {show(args.target_from)}"
                warn(f"{show(inst)}: {why}; runs use the full time")
    targets = dict(known) if args.target_from else {i: args.target for i in instances}
    tasks = build_tasks(instances, seeds, targets)
    out = os.path.abspath(args.out)
    version = args.solver_version
    if version is None and not remote:
        program = solver["path"] if solver["kind"] == "vcsolve" else solver["template"][0]
        version = solver_version(program)
    camp = {"version": CAMPAIGN_VERSION, "vcbench": __version__, "solver": solver,
            "solver_version": version,
            # Where vcbench ran: the solvers ran here too unless --sshloginfile
            # or --slurm sent them elsewhere (results then name their host).
            "machine": machine(), "time": args.time, "seeds": seeds,
            "instances": [dict({"path": i, "known_opt": known.get(i)},
                               **({"opt_bound": True} if bound.get(i) else {}))
                          for i in instances],
            "task_timeout": args.task_timeout,
            "trace": not args.no_trace, "tasks": tasks,
            # Where relative paths of the tasks are taken from (ssh hosts'
            # paths are not made absolute).
            "cwd": os.getcwd()}
    try:
        os.makedirs(out, exist_ok=True)
    except OSError as e:
        raise UsageError(f"cannot create {show(out)}: {e.strerror}")
    lock = Lock(out)
    try:
        prepare_campaign(out, camp, warn)
        if args.slurm:
            return write_slurm(out, camp, args)
        return run_local(out, camp, args, lock)
    finally:
        lock.close()


def cmd_collect(args):
    out = os.path.abspath(args.out)
    camp = load_campaign(out)
    return final_status(collect(out), camp)


def _labels(dirs, given):
    if given and len(given) != len(dirs):
        raise UsageError(f"{len(given)} --label for {len(dirs)} results folders")
    labels = list(given) if given else [os.path.basename(os.path.normpath(d)) or d for d in dirs]
    seen = {}
    for i, l in enumerate(labels):
        if l in seen:
            labels[i] = f"{l} ({i + 1})"
        seen[l] = True
    return labels


def cmd_report(args):
    dirs = [os.path.abspath(d) for d in args.dirs]
    if len(dirs) > 1 and not args.out:
        raise UsageError("a report of several campaigns needs --out DIR for its files")
    labels = _labels(dirs, args.label)
    index = None
    if args.index:
        index = (read_index(args.index), os.path.dirname(os.path.abspath(args.index)))
    campaigns, partial = [], []
    for d, label in zip(dirs, labels):
        camp = load_campaign(d)
        counts, recs = collect(d, quiet=True, warn=warn)
        known = {i["path"]: i.get("known_opt") for i in camp["instances"]}
        bound = {i["path"]: i.get("opt_bound", False) for i in camp["instances"]}
        if index:
            complement = solves_complement(camp["solver"])
            for i in camp["instances"]:
                opt, is_bound = known_entry(i["path"], index[0], index[1], complement)
                if opt is not None:
                    known[i["path"]], bound[i["path"]] = opt, is_bound
        campaigns.append({"label": label, "out": d, "camp": camp, "recs": recs, "known": known,
                          "bound": bound})
        if counts["pending"] or counts["interrupted"]:
            partial.append((d, counts))
    out = os.path.abspath(args.out) if args.out else dirs[0]
    os.makedirs(out, exist_ok=True)
    rows = summarize(campaigns)
    md = render_markdown(rows, campaigns)
    write_atomic(os.path.join(out, "report.md"), md)
    write_atomic(os.path.join(out, "report.csv"), render_csv(rows))
    print(md)
    written = ["report.md", "report.csv"]
    if not args.no_plots:
        written += plot(out, rows, campaigns, args.lines)
    print("wrote " + ", ".join(show(os.path.join(out, w)) for w in written))
    for d, counts in partial:
        warn(f"{show(d)}: {counts['pending']} tasks pending, {counts['interrupted']} "
             "interrupted: the tables are partial; resume with the same vcbench run")
    return EXIT_INCOMPLETE if partial else EXIT_OK


def build_parser():
    p = argparse.ArgumentParser(
        prog="vcbench", description="Benchmark campaigns for vcsolve and other vertex-cover "
        "solvers:\ninstances x seeds on GNU parallel (local or ssh hosts) or Slurm,\n"
        "and their tables and plots.", formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--version", action="version", version=f"vcbench {__version__}")
    sub = p.add_subparsers(dest="command_name", required=True)

    r = sub.add_parser("run", help="run (or resume) a campaign")
    r.add_argument("--instances", nargs="+", required=True, metavar="LIST_OR_GLOB",
                   help="instance paths, globs (quote them), or lists (@FILE, *.txt, *.list)")
    r.add_argument("--seeds", required=True, help="e.g. 1-20 or 1,3,5-9")
    r.add_argument("--time", type=_positive_number, required=True,
                   help="CPU seconds per run")
    r.add_argument("--out", required=True, metavar="RESULTS_DIR",
                   help="the campaign's folder; the same command again resumes it")
    r.add_argument("--target", type=int, help="stop each run at this cover size")
    r.add_argument("--target-from", metavar="INDEX.tsv",
                   help="per-instance target and known optimum from an index")
    r.add_argument("--solver", help="vcsolve binary (default: $VCBENCH_SOLVER, then "
                   "vcsolve beside vcbench, then on PATH)")
    r.add_argument("--solver-arg", action="append", default=[], metavar="ARG",
                   help="extra argument for vcsolve (repeatable)")
    g = r.add_argument_group("another solver")
    g.add_argument("--command", metavar="TEMPLATE",
                   help="run this command instead of vcsolve, e.g. 'mysolver {instance} "
                   "--seed {seed} --time {time}' (also {target}, {trace}); split into words "
                   "like a shell would, but run without one")
    g.add_argument("--size-regex", metavar="RE", help="cover size: last match on stdout "
                   "(its first group, if it has one)")
    g.add_argument("--size-key", metavar="KEY", help="cover size: this key (a.b for nested) "
                   "of the last JSON object on stdout")
    g.add_argument("--time-regex", metavar="RE", help="time to the best cover, as --size-regex")
    g.add_argument("--time-key", metavar="KEY", help="time to the best cover, as --size-key")
    r.add_argument("--solver-version", metavar="TEXT",
                   help="recorded in the campaign (default: first line of SOLVER --version)")
    r.add_argument("--no-trace", action="store_true", help="do not ask vcsolve for traces")
    r.add_argument("-j", "--jobs", help="parallel runs per host (default: core count)")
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
    r.add_argument("--task-timeout", metavar="SECONDS",
                   help="wall seconds after which a run is killed and recorded as timed out, "
                   "or none (default: max(2C, C + 60), C = --time times vcsolve's --jobs)")
    r.add_argument("--retry-errors", action="store_true",
                   help="also run again tasks whose solver failed or timed out")
    r.set_defaults(func=cmd_run)

    c = sub.add_parser("collect", help="gather finished tasks into results.jsonl")
    c.add_argument("out", metavar="RESULTS_DIR")
    c.set_defaults(func=cmd_collect)

    rep = sub.add_parser("report", help="tables (Markdown, CSV) and plots (PNG, PDF, SVG) "
                         "of one campaign, or of several side by side")
    rep.add_argument("dirs", nargs="+", metavar="RESULTS_DIR")
    rep.add_argument("--label", action="append", metavar="NAME",
                     help="name of each campaign in the tables and legends, in order "
                     "(default: the folder's name)")
    rep.add_argument("--out", metavar="DIR", help="where the report goes (default: the "
                     "results folder; needed for several)")
    rep.add_argument("--index", metavar="INDEX.tsv", help="known optima (overrides the run's)")
    rep.add_argument("--no-plots", action="store_true", help="the tables only")
    rep.add_argument("--lines", choices=LINES, help="what a line of the figures stands for: "
                     "an instance, a family or a whole campaign (default: instance for one "
                     "campaign, campaign for several)")
    rep.set_defaults(func=cmd_report)
    # The whole command line in one --help (and so in the man page made from it).
    p.epilog = "\n".join(["commands:", ""] + [f"vcbench {s.prog.split()[-1]}:\n" + _indented_usage(s)
                                             for s in (r, c, rep)] + [EXIT_STATUS])
    return p


def _indented_usage(parser):
    # help2man reads a line followed by indented ones as a heading, and
    # indented lines of equal depth as one paragraph: the command's name
    # then heads its part of the man page.
    usage, rest = parser.format_help().split("\n\n", 1)
    usage = textwrap.fill(" ".join(usage.split()), 78, initial_indent="  ",
                          subsequent_indent="  ", break_long_words=False,
                          break_on_hyphens=False)
    return usage + "\n\n" + rest


EXIT_STATUS = """exit status:
  0  every task finished with a result
  1  tasks are pending or interrupted: run the same command again to resume
  2  bad usage, unreadable or damaged input
  3  every task ran, but some runs failed or timed out (--retry-errors runs them
     anew)
  4  the results folder, or a Slurm array of the campaign, is still in use
"""


def main(argv=None):
    # Paths may hold bytes that are not UTF-8 (carried as lone surrogates);
    # printing one must not end the run.
    for stream in (sys.stdout, sys.stderr):
        try:
            stream.reconfigure(errors="backslashreplace")
        except (AttributeError, ValueError):
            pass
    args = build_parser().parse_args(argv)
    try:
        return args.func(args)
    except UsageError as e:
        warn(str(e))
        return e.status
    except BrokenPipeError:
        # The reader went away (`vcbench report DIR | head`): stop quietly,
        # as a shell tool killed by SIGPIPE would, and keep the interpreter
        # from reporting the failed flush of the rest at exit.
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, sys.stdout.fileno())
        return 128 + signal.SIGPIPE
    except OSError as e:
        warn(f"{show(e.filename)}: {e.strerror}" if e.filename else str(e))
        return EXIT_USAGE
    except KeyboardInterrupt:
        warn("interrupted")
        return 130
