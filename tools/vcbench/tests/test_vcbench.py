"""vcbench tests: parsing units, then whole campaigns through the CLI.

Campaigns run a stand-in solver (fake_vcsolve) whose results follow from its
arguments; RealSolverTest runs the real vcsolve when ctest passes its path in
VCBENCH_REAL_SOLVER.
"""
import csv
import io
import json
import os
import random
import re
import shlex
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.dirname(HERE)
sys.path.insert(0, TOOL)
from vcbench_lib import campaign, common, instances, launch, plots  # noqa: E402

VCBENCH = os.path.join(TOOL, "vcbench")
FAKE = os.path.join(HERE, "fake_vcsolve")
FIXTURES = os.path.join(HERE, "fixtures")
INDEX = os.path.join(FIXTURES, "index.tsv")
GRAPHS = [os.path.join(FIXTURES, g)
          for g in ("petersen.dimacs", "grid4x5.dimacs", "gnm18-45.dimacs")]
OPT = {GRAPHS[0]: 6, GRAPHS[1]: 10, GRAPHS[2]: 10}
NM = {GRAPHS[0]: (10, 15), GRAPHS[1]: (20, 31), GRAPHS[2]: (18, 45)}


def have_matplotlib():
    try:
        import matplotlib  # noqa: F401
    except ImportError:
        return False
    return True


class CliCase(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="vcbench-test-")
        self.out = os.path.join(self.tmp, "results")
        self.log = os.path.join(self.tmp, "fake.log")
        self.env = dict(os.environ, FAKE_LOG=self.log)
        self.env.pop("VCBENCH_SOLVER", None)
        self.env.pop("FAKE_INTERRUPT_SEEDS", None)

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def vcbench(self, *args, env=None, expect=0, cwd=None):
        p = subprocess.run([sys.executable, VCBENCH, *args], capture_output=True, text=True,
                           env=env or self.env, timeout=240, stdin=subprocess.DEVNULL, cwd=cwd)
        if expect is not None:
            self.assertEqual(p.returncode, expect,
                             f"vcbench {' '.join(args)}\nstdout:\n{p.stdout}\nstderr:\n{p.stderr}")
        return p

    def run_campaign(self, seeds="1-3", extra=(), env=None, expect=0, solver=FAKE):
        return self.vcbench("run", "--instances", *GRAPHS, "--seeds", seeds, "--time", "1",
                            "--target-from", INDEX, "--solver", solver, "--out", self.out,
                            "-j", "3", *extra, env=env, expect=expect)

    def started(self):
        """Solver runs started so far, as (instance, seed) pairs."""
        if not os.path.exists(self.log):
            return []
        with open(self.log) as f:
            return [tuple(json.loads(l)[:2]) for l in f if l.strip()]

    def results(self):
        with open(os.path.join(self.out, "results.jsonl")) as f:
            return [json.loads(l) for l in f]

    def report_rows(self):
        with open(os.path.join(self.out, "report.csv")) as f:
            return list(csv.DictReader(f))


class ParsingTest(unittest.TestCase):
    def test_seed_lists(self):
        for text, seeds in [("1-3", [1, 2, 3]), ("7", [7]), ("1,3,5-6", [1, 3, 5, 6]),
                            ("0-1, 4", [0, 1, 4])]:
            self.assertEqual(instances.parse_seeds(text), seeds, text)
        for bad in ["", "5-1", "x", "1-", "-3", "1,,2", "1-3,2", "1.5"]:
            with self.assertRaises(common.UsageError, msg=bad):
                instances.parse_seeds(bad)

    def test_times_written_without_exponents(self):
        # vcsolve and GNU parallel's --timeout both refuse "1e+07".
        for seconds, text in [(60, "60"), (0.5, "0.5"), (1e7, "10000000"), (1e-7, "0.0000001")]:
            self.assertEqual(common.fmt_time(seconds), text)

    def test_index_matching(self):
        rows = [{"path": "bhoslib/frb30-15-mis/frb30-15-1.mis", "known_opt": 420, "kind": "bhoslib"},
                {"path": "bhoslib/frb100-40.mis.gz", "known_opt": 3900, "kind": "bhoslib"},
                {"path": "a/same.clq", "known_opt": 1, "kind": "x"},
                {"path": "b/same.clq", "known_opt": 2, "kind": "x"},
                {"path": "dimacs/hamming6-2.clq", "known_opt": 32,
                 "kind": "dimacs-clique-complement-needed"}]
        d = "/nonexistent/index-dir"
        for inst, opt in [("/data/bhoslib/frb30-15-mis/frb30-15-1.mis", 420),
                          ("frb30-15-1.mis", 420),
                          ("/tmp/frb100-40.mis", 3900),        # decompressed copy
                          ("/x/b/same.clq", 2),                # suffix decides
                          ("same.clq", None),                  # ambiguous
                          ("frb30-15-2.mis", None),
                          ("hamming6-2.clq", None)]:           # value is the complement's
            self.assertEqual(instances.known_optimum(inst, rows, d), opt, inst)
        # Solving the complement (vcsolve --complement) turns that around.
        self.assertEqual(instances.known_optimum("hamming6-2.clq", rows, d, complement=True), 32)
        self.assertIsNone(instances.known_optimum("frb30-15-1.mis", rows, d, complement=True))

    def test_index_file(self):
        rows = instances.read_index(INDEX)
        self.assertEqual({r["path"]: r["known_opt"] for r in rows},
                         {os.path.basename(g): o for g, o in OPT.items()})
        # The same file by its real path wins over name matching.
        self.assertEqual(instances.known_optimum(GRAPHS[1], rows, FIXTURES), 10)
        with tempfile.NamedTemporaryFile("w", suffix=".tsv") as f:
            f.write("path\tknown_opt_cover\nx.mis\tabc\n")
            f.flush()
            with self.assertRaisesRegex(common.UsageError, "not a number"):
                instances.read_index(f.name)

    def test_traces(self):
        for text, points in [
                ("cpu_time,step,size\n0.5,10,30\n1.25,20,28\n", [(0.5, 10, 30), (1.25, 20, 28)]),
                ("0.5,10,30\n", [(0.5, 10, 30)]),
                ("cpu_seconds,step,size,seed\n0,0,7,1\n0.01,2,6,1\n", [(0, 0, 7), (0.01, 2, 6)]),
                ("size,step,seconds\n30,10,0.5\n", [(0.5, 10, 30)]),
                ("# comment\n\n0.1, 1, 9\ngarbage line\n0.2,2\n", [(0.1, 1, 9)])]:
            self.assertEqual(campaign.parse_trace(text), points, text)
        self.assertEqual(plots.best_over_time([(0.1, 1, 9), (0.3, 3, 9), (0.2, 2, 7)]),
                         [(0.1, 9), (0.2, 7)])

    def test_solver_output(self):
        obj, trace = campaign.parse_output(
            'c chatter {not json}\n{\n "size": 5,\n "n": 9\n}\n\n#vcbench-trace\n0.1,1,5\n')
        self.assertEqual(obj, {"size": 5, "n": 9})
        self.assertEqual(campaign.parse_trace(trace), [(0.1, 1, 5)])
        self.assertEqual(campaign.parse_output('{"size": 5'), (None, ""))
        self.assertEqual(campaign.parse_output(""), (None, ""))

    def test_vcsolve_options_as_vcsolve_reads_them(self):
        for args, complement, jobs in [
                (["-c"], True, None), (["--complement"], True, None),
                (["-qc"], True, None), (["-cq", "--no-reduce"], True, None),
                (["--complement=false"], False, None),
                (["-j", "5"], False, 5), (["-j5"], False, 5), (["--jobs=5"], False, 5),
                (["--jobs", "5", "-c"], True, 5), (["-cj3"], True, 3),
                # A value that holds a c is not -c; a value's word is not an option.
                (["-jc"], False, None), (["-kc"], False, None), (["-t1c"], False, None),
                (["--output", "c"], False, None), (["-o", "-", "-c"], True, None),
                (["--method", "exact"], False, None), (["c", "--", "-j"], False, None),
                (["-(a&Z"], False, None)]:
            self.assertEqual(campaign.vcsolve_options(args),
                             {"complement": complement, "jobs": jobs}, args)
        for args in (["-xc"], ["-Xj2"], ["--complement=maybe"]):
            with self.assertRaises(common.UsageError, msg=args):
                campaign.vcsolve_options(args)

    def test_task_timeout_scales_with_the_searches_a_run_may_use(self):
        vcsolve = lambda *a: campaign.vcsolve_solver("vcsolve", list(a))
        other = campaign.command_solver("x {instance} --jobs=5", size_regex="(\\d+)")
        for solver, time_, given, limit in [
                (vcsolve(), 20, None, 80), (vcsolve(), 100, None, 200),
                (vcsolve("--solver-arg=x", "--jobs=5"), 20, None, 200),
                (vcsolve("-cj", "5"), 100, None, 1000),
                (other, 20, None, 80), (vcsolve("-j5"), 20, 7, 7), (vcsolve(), 20, "none", None)]:
            camp = {"solver": solver, "time": time_, "task_timeout": given}
            self.assertEqual(launch.task_timeout(camp), limit, (solver, given))
        self.assertEqual(launch.parse_task_timeout("none"), "none")
        self.assertEqual(launch.parse_task_timeout("90"), 90)
        for bad in ("0", "-1", "inf", "x"):
            with self.assertRaises(common.UsageError):
                launch.parse_task_timeout(bad)

    def test_task_states_local_and_slurm(self):
        # One rule wherever the task ran: a solver killed by a signal is a
        # failure naming it, unless vcbench stopped the task; a run killed at
        # the wall timeout is final.
        result = '{"size": 6, "verified": true}\n'
        cut = '{"size": 7, "interrupted": true}\n\n'
        stopped = cut + "#vcbench-stopped\n"
        for where, status, out, state, sig in [
                ("local", 0, result, "ok", None),
                ("local", 139, "", "error", "SIGSEGV"),
                ("slurm", 139, "", "error", "SIGSEGV"),
                ("slurm", 137, "", "error", "SIGKILL"),
                ("local", 2, "", "error", None),
                ("local", -1, stopped, "timeout", None),
                # Stopped after running as long as its timeout (1 s here),
                # whatever GNU parallel logged, or before it.
                ("local", 130, cut + "#vcbench-stopped timeout=1\n", "timeout", None),
                ("local", 130, cut + "#vcbench-stopped timeout=5\n", "interrupted", None),
                ("local", -1, "", "timeout", None),
                ("local", 143, "\n#vcbench-stopped\n", "interrupted", None),
                ("slurm", 143, "\n#vcbench-stopped\n", "interrupted", None),
                ("slurm", 130, '{"size": 7, "interrupted": true}', "interrupted", None),
                ("slurm", "", "", "interrupted", None)]:
            with tempfile.TemporaryDirectory() as d:
                os.mkdir(os.path.join(d, "runs"))
                with open(os.path.join(d, "runs", "1.out"), "w") as f:
                    f.write(out)
                with open(os.path.join(d, "runs", "1.out.err"), "w") as f:
                    f.write("solver: about to crash\n")
                joblog = {}
                if where == "local":
                    joblog = {1: {"host": ":", "exit": status, "signal": 0, "runtime": 1.0}}
                else:
                    with open(os.path.join(d, "runs", "1.rc"), "w") as f:
                        f.write(f"{status}")
                camp = {"solver": campaign.vcsolve_solver("vcsolve", [])}
                task = {"id": 1, "instance": "g.dimacs", "seed": 1, "target": None}
                got, rec = campaign.task_state(d, camp, task, joblog)
                self.assertEqual((got, rec.get("signal")), (state, sig), (where, status, out))
                if sig:
                    self.assertEqual(rec["error"], f"killed by {sig}: solver: about to crash")

    def test_parallel_messages_lose_the_job_script_of_a_timeout(self):
        script = launch.JOB_SCRIPT.replace("'", "'\"'\"'").encode()
        raw = (launch.TIMEOUT_WARNING + b"\nparallel: Warning: sh -c '" + script +
               b"' vcbench-job 1 'a b' '' 61\nComputers / CPU cores\n"
               b"parallel: Warning: another\n\rETA: 3s")
        r, w = os.pipe()
        os.write(w, raw)
        os.close(w)
        out = io.BytesIO()
        launch.relay_parallel_stderr(r, out)
        self.assertEqual(out.getvalue(),
                         b"Computers / CPU cores\nparallel: Warning: another\n\rETA: 3s")

    def test_array_range_of(self):
        self.assertEqual(launch.array_range_of([1, 2, 3, 5, 7, 8]), "1-3,5,7-8")
        self.assertEqual(launch.array_range_of([4]), "4")

    def test_seed_lists_at_scale_and_range(self):
        # A million seeds parse in linear time (a list scan per seed would not end).
        self.assertEqual(len(instances.parse_seeds("1-1000000")), 1_000_000)
        for bad, message in [("1-1000001", "more than"), ("2147483648", "out of range"),
                             ("1-5,3", "twice")]:
            with self.assertRaisesRegex(common.UsageError, message):
                instances.parse_seeds(bad)

    def test_instance_arguments(self):
        with tempfile.TemporaryDirectory() as d:
            def put(name, text):
                with open(os.path.join(d, name), "w") as f:
                    f.write(text)
                return os.path.join(d, name)
            # SNAP edge lists are .txt files: a graph, not a list of instances.
            snap = put("com-tiny.ungraph.txt", "# Undirected graph\n# Nodes: 3\n0\t1\n1\t2\n")
            dimacs_txt = put("g.txt", "c comment\np edge 2 1\ne 1 2\n")
            spaced = put("g.dimacs ", "p edge 2 1\ne 1 2\n")
            put("plain.dimacs", "p edge 2 1\ne 1 2\n")
            lst = put("all.txt", "plain.dimacs\r\ng.dimacs \n  plain.dimacs  \n")
            self.assertEqual(instances.expand_instances([snap]), [snap])
            self.assertEqual(instances.expand_instances([dimacs_txt]), [dimacs_txt])
            # The exact name with its blank wins; a stray blank is dropped.
            self.assertEqual(instances.expand_instances([lst]),
                             [os.path.join(d, "plain.dimacs"), spaced])
            self.assertEqual(instances.expand_instances([spaced]), [spaced])
            bracket = put("g[1].dimacs", "p edge 2 1\ne 1 2\n")
            self.assertEqual(instances.expand_instances([bracket]), [bracket])
            with self.assertRaisesRegex(common.UsageError, "is a folder"):
                instances.expand_instances([d])

    def test_families(self):
        for path, family in [("/d/frb30-15-mis/frb30-15-1.mis", "frb30-15"),
                             ("frb100-40.mis.gz", "frb100"), ("brock200_2.clq", "brock200"),
                             ("C125.9.clq", "C125"), ("petersen.dimacs", "petersen"),
                             ("vc-exact_001.gr", "vc-exact")]:
            self.assertEqual(instances.family_of(path), family, path)

    def test_joblog_lines_cut_by_a_kill(self):
        head = "Seq\tHost\tStarttime\tJobRuntime\tSend\tReceive\tExitval\tSignal\tCommand"
        done = "{}\t:\t1.0\t0.5\t0\t10\t0\t0\tsh -c ..."
        for tail, seqs, rewrite in [
                ("\n".join([head, done.format(1), done.format(2)]) + "\n", {1, 2}, False),
                # Cut inside the first columns, and cut before its newline:
                # neither is a finished job, and the file is rewritten so
                # that GNU parallel's next line starts on a line of its own.
                ("\n".join([head, done.format(1), "2\t:\t1.0\t0"]), {1}, True),
                ("\n".join([head, done.format(1), done.format(2)]), {1}, True),
                ("\n".join([head, done.format(1), "garbage", done.format(3)]) + "\n",
                 {1, 3}, True)]:
            with tempfile.TemporaryDirectory() as d:
                with open(os.path.join(d, "joblog"), "w") as f:
                    f.write(tail)
                entries, keep, needs = campaign.read_joblog(d)
                self.assertEqual((set(entries), needs), (seqs, rewrite), tail)
                self.assertEqual(keep[0], head)

    def test_anytime_curve(self):
        # Two runs on instances with optima 10 and 20.
        runs = [([(0.1, 12), (1.0, 10)], 10), ([(0.5, 22), (2.0, 21)], 20)]
        self.assertEqual(plots.anytime_curve(runs, [0.05, 0.1, 0.5, 1.0, 1.5, 2.0, 9.0]),
                         # None until both runs have a cover.
                         [None, None, (20 + 10) / 2, (0 + 10) / 2, 5.0, (0 + 5) / 2, 2.5])
        self.assertEqual(plots.anytime_curve([([(0.0, 0)], 0)], [0.0, 1.0]), [0.0, 0.0])

    def test_plot_styles_never_repeat(self):
        if not have_matplotlib():
            self.skipTest("no matplotlib")
        for n in (3, 10, 11, 20, 25, 60):
            got = plots.styles(n)
            self.assertEqual(len(set((tuple(c), d) for c, d in got)), n, n)

    def test_command_template(self):
        solver = campaign.command_solver("solve -i {instance} --seed={seed} '{time}s' --target={target} "
                                     "--log {trace}", size_regex=r"size (\d+)")
        task = {"id": 1, "instance": "a b{1}.g", "seed": 7, "target": None}
        self.assertEqual(campaign.task_argv(solver, task, 5, True),
                         ["solve", "-i", "a b{1}.g", "--seed=7", "5s", "--log", campaign.TRACE_ARG])
        task["target"] = 3
        self.assertIn("--target=3", campaign.task_argv(solver, task, 5, True))
        for template, kw, message in [
                ("solve {instance} {bogus}", {"size_regex": "x"}, "unknown placeholder"),
                ("solve file", {"size_regex": "x"}, "must contain"),
                ("solve {instance}", {}, "one of"),
                ("solve {instance}", {"size_regex": "("}, "size-regex"),
                ("solve '{instance}", {"size_key": "size"}, "quotation")]:
            with self.assertRaisesRegex(common.UsageError, message):
                campaign.command_solver(template, **kw)

    def test_command_output(self):
        rx = campaign.command_solver("s {instance}", size_regex=r"best (\d+)",
                                   time_regex=r"after ([\d.]+)")
        key = campaign.command_solver("s {instance}", size_key="r.size", time_key="r.t")
        for solver, text, want in [
                (rx, "c best 9 after 0.1\nc best 7 after 0.5\n", {"size": 7, "cpu_time": 0.5}),
                (rx, "nothing here", None),
                (key, 'log {"r": {"size": 4, "t": 2}}\n{"other": 1}', {"size": 4, "cpu_time": 2.0}),
                (key, '{"r": {"size": "many"}}', None),
                (key, '{"r": {"size": true}}', None)]:
            self.assertEqual(campaign.parse_command_output(solver, text)[0], want, text)


class LocalCampaignTest(CliCase):
    def test_campaign_table_matches_json_lines(self):
        p = self.run_campaign(extra=("--solver-arg=--flag-for-solver",))
        self.assertIn("9 finished", p.stdout)
        self.assertEqual(sorted(self.started()), sorted((g, s) for g in GRAPHS for s in (1, 2, 3)))
        with open(self.log) as f:
            self.assertTrue(all("--flag-for-solver" in l for l in f))
        recs = self.results()
        self.assertEqual(len(recs), 9)
        for r in recs:
            self.assertEqual(r["status"], "ok")
            self.assertEqual(r["target"], OPT[r["instance"]])
            self.assertTrue(os.path.isfile(os.path.join(self.out, r["trace"])))

        rep = self.vcbench("report", self.out)
        rows = self.report_rows()
        self.assertEqual([r["path"] for r in rows], GRAPHS)
        for row in rows:
            inst = row["path"]
            mine = [r for r in recs if r["instance"] == inst]
            ok = [r for r in mine if r["size"] <= OPT[inst]]
            self.assertEqual((int(row["n"]), int(row["m"])), NM[inst])
            self.assertEqual(int(row["known_opt"]), OPT[inst])
            self.assertEqual(int(row["runs"]), 3)
            self.assertEqual(int(row["best"]), min(r["size"] for r in mine))
            self.assertAlmostEqual(float(row["avg_size"]),
                                   statistics.mean(r["size"] for r in mine))
            self.assertEqual(int(row["successes"]), len(ok))
            self.assertAlmostEqual(float(row["avg_cpu_time"]),
                                   statistics.mean(r["cpu_time"] for r in ok))
            self.assertAlmostEqual(float(row["median_steps"]),
                                   statistics.median(r["step"] for r in ok))
            # The stand-in misses the optimum by one with seed 3 only.
            self.assertEqual(int(row["successes"]), 2)
            self.assertEqual(int(row["best"]), OPT[inst])
            self.assertAlmostEqual(float(row["avg_size"]), OPT[inst] + 1 / 3)
            self.assertAlmostEqual(float(row["avg_cpu_time"]), 0.015 + 0.001 * NM[inst][0])
        self.assertIn("| petersen.dimacs | 10 | 15 | 6 | 6 | 6.33 | 2/3 |", rep.stdout)
        with open(os.path.join(self.out, "report.md")) as f:
            self.assertEqual(f.read().strip(), rep.stdout.split("\nwrote ")[0].strip())
        if have_matplotlib():
            for png in ("rtd.png", "anytime.png"):
                with open(os.path.join(self.out, png), "rb") as f:
                    self.assertEqual(f.read(8), b"\x89PNG\r\n\x1a\n", png)

    def test_unknown_optimum_uses_best_found(self):
        # No index: no target, the stand-in's size varies with the seed.
        self.vcbench("run", "--instances", os.path.join(FIXTURES, "*.dimacs"), "--seeds", "1-3",
                     "--time", "1", "--solver", FAKE, "--out", self.out)
        self.assertEqual(len(self.results()), 9)
        rep = self.vcbench("report", self.out, "--no-plots")
        rows = {r["instance"]: r for r in self.report_rows()}
        # petersen: n // 2 + seed % 3 -> sizes 6, 7, 5; only seed 3 reaches 5.
        self.assertEqual(rows["petersen.dimacs"]["best"], "5")
        self.assertEqual(rows["petersen.dimacs"]["successes"], "1")
        self.assertEqual(rows["petersen.dimacs"]["success_ref"], "best")
        self.assertIn("1/3*", rep.stdout)
        # --index supplies the optima afterwards: petersen 6 (sizes 6, 7, 5),
        # grid 10 (sizes 11, 12, 10).
        self.vcbench("report", self.out, "--no-plots", "--index", INDEX)
        rows = {r["instance"]: r for r in self.report_rows()}
        self.assertEqual(rows["petersen.dimacs"]["known_opt"], "6")
        self.assertEqual(rows["petersen.dimacs"]["success_ref"], "known")
        self.assertEqual(rows["petersen.dimacs"]["successes"], "2")
        self.assertEqual(rows["grid4x5.dimacs"]["successes"], "1")

    def test_each_instance_without_a_target_gets_one_note(self):
        index = os.path.join(self.tmp, "index.tsv")
        with open(index, "w") as f:
            f.write("path\tknown_opt_cover\tkind\n"
                    "petersen.dimacs\t4\tdimacs-clique-complement-needed\n"
                    "a/grid4x5.dimacs\t10\tsmall\nb/grid4x5.dimacs\t10\tsmall\n")
        p = self.vcbench("run", "--instances", *GRAPHS, "--seeds", "1", "--time", "1",
                         "--target-from", index, "--solver", FAKE, "--out", self.out)
        notes = [l for l in p.stderr.splitlines() if "full time" in l]
        for graph, why in [(GRAPHS[0], "is for the complement graph; ignored"),
                           (GRAPHS[1], "several index rows match equally"),
                           (GRAPHS[2], f"no known optimum in {index}")]:
            mine = [l for l in p.stderr.splitlines() if graph in l]
            self.assertEqual(len(mine), 1, p.stderr)
            self.assertIn(why, mine[0])
        self.assertEqual(len(notes), 3, p.stderr)

    def test_failed_runs_are_reported_not_fatal(self):
        broken = os.path.join(self.tmp, "broken.dimacs")
        shutil.copy(GRAPHS[0], broken)
        p = self.vcbench("run", "--instances", GRAPHS[0], broken, "--seeds", "1-2", "--time", "1",
                         "--solver", FAKE, "--out", self.out, expect=3)
        self.assertIn("2 failed", p.stdout)
        self.assertIn("will not change", p.stderr)
        errs = [r for r in self.results() if r["status"] == "error"]
        self.assertEqual(len(errs), 2)
        self.assertIn("not a DIMACS graph", errs[0]["error"])
        self.assertEqual(errs[0]["exit"], 2)
        self.vcbench("report", self.out, "--no-plots")
        row = {r["instance"]: r for r in self.report_rows()}["broken.dimacs"]
        self.assertEqual((row["runs"], row["failed"], row["successes"], row["best"]),
                         ("2", "2", "0", ""))
        # Failed tasks count as done, unless asked to retry them.
        before = len(self.started())
        self.vcbench("run", "--instances", GRAPHS[0], broken, "--seeds", "1-2", "--time", "1",
                     "--solver", FAKE, "--out", self.out, expect=3)
        self.assertEqual(len(self.started()), before)
        self.vcbench("run", "--instances", GRAPHS[0], broken, "--seeds", "1-2", "--time", "1",
                     "--solver", FAKE, "--out", self.out, "--retry-errors", expect=3)
        # Parallel jobs start in no fixed order.
        self.assertEqual(sorted(self.started()[before:]), [(broken, 1), (broken, 2)])

    def test_ssh_hosts_through_parallel(self):
        # A stand-in ssh that runs the remote command here proves the job
        # survives GNU parallel's quoting for remote shells. GNU parallel's
        # remote wrapper starts the job with $SHELL, which sshd always sets
        # to the login shell; the stand-in does the same, since the caller's
        # environment (a CI runner, say) may have no SHELL at all.
        ssh = os.path.join(self.tmp, "fake ssh")
        with open(ssh, "w") as f:
            f.write('#!/bin/sh\nwhile [ $# -gt 0 ]; do case "$1" in -l|-p|-o) shift 2;; '
                    '-*) shift;; *) shift; break;; esac; done\n'
                    '[ "$1" = "--" ] && shift\nSHELL=/bin/sh; export SHELL\n'
                    '[ -n "$FAKE_SSH_HOME" ] && cd "$FAKE_SSH_HOME"\n'
                    'exec sh -c "$*"\n')
        os.chmod(ssh, 0o755)
        logins = os.path.join(self.tmp, "hosts")
        with open(logins, "w") as f:
            f.write("2/hostA\n2/hostB\n")
        hostile = ["--x=$(touch Y) `touch Y`", "'q\" \\", "{=1=} {2}", "new\nline", " "]
        self.run_campaign(seeds="1-2", extra=("--sshloginfile", logins,
                                              "--ssh", ssh.replace(" ", "\\ "),
                                              *(f"--solver-arg={a}" for a in hostile)))
        with open(self.log) as f:
            self.assertTrue(all(json.loads(l)[2] == hostile for l in f))
        self.assertFalse(any("Y" in files for _, _, files in os.walk(self.tmp)))
        recs = self.results()
        self.assertEqual(len(recs), 6)
        self.assertTrue({r["host"] for r in recs} <= {"hostA", "hostB"})
        self.assertTrue(all(r.get("trace") for r in recs))
        # Relative paths: this machine (':') takes them from the folder
        # vcbench was started in, a remote host from its login folder (here
        # the same layout), never from the results folder.
        with open(logins, "w") as f:
            f.write("1/hostA\n1/:\n")
        ssh_home = os.path.join(self.tmp, "home")
        shutil.copytree(HERE, ssh_home)
        self.vcbench("run", "--instances", "fixtures/petersen.dimacs", "fixtures/grid4x5.dimacs",
                     "--seeds", "1-2", "--time", "1", "--solver", "./fake_vcsolve",
                     "--out", os.path.join(self.tmp, "relative"), "--sshloginfile", logins,
                     "--ssh", ssh.replace(" ", "\\ "), cwd=HERE,
                     env=dict(self.env, FAKE_SSH_HOME=ssh_home))
        self.out = os.path.join(self.tmp, "relative")
        recs = self.results()
        self.assertEqual([r["status"] for r in recs], ["ok"] * 4, recs)
        self.assertEqual({r.get("host", ":") for r in recs}, {"hostA", ":"})


    def test_timed_out_runs_are_final_and_count_against_success(self):
        env = dict(self.env, FAKE_SLEEP="60", FAKE_SLEEP_SEEDS="2")
        p = self.run_campaign(extra=("--task-timeout", "1"), env=env, expect=3)
        self.assertIn("9 tasks: 6 finished, 0 failed, 3 timed out, 0 interrupted", p.stdout)
        # One line a task, not GNU parallel's copy of the job script.
        lines = [l for l in p.stderr.splitlines() if "wall timeout" in l]
        self.assertEqual(len(lines), 3, p.stderr)
        self.assertIn("(petersen.dimacs, seed 2) killed at the 1 s wall timeout", p.stderr)
        self.assertNotIn("stopped=1", p.stderr)
        self.assertEqual(sorted(r["status"] for r in self.results()), ["ok"] * 6 + ["timeout"] * 3)
        # A resume does not run them again; --retry-errors does.
        started = len(self.started())
        self.assertIn("nothing to run", self.run_campaign(env=env, expect=3).stdout)
        self.assertEqual(len(self.started()), started)
        rep = self.vcbench("report", self.out, "--no-plots")
        self.assertIn("| petersen.dimacs | 10 | 15 | 6 | 6 | 6.50 | 1/3 |", rep.stdout)
        self.assertIn("petersen.dimacs: 1 killed at the wall timeout", rep.stdout)
        row = self.report_rows()[0]
        self.assertEqual((row["runs"], row["successes"], row["timeouts"]), ("3", "1", "1"))
        self.run_campaign(extra=("--retry-errors",))
        self.assertEqual(sorted(s for _, s in self.started()[started:]), [2, 2, 2])

    def test_unfinished_runs_count_against_success(self):
        self.run_campaign(env=dict(self.env, FAKE_INTERRUPT_SEEDS="2"), expect=1)
        rep = self.vcbench("report", self.out, "--no-plots", expect=1)
        # Seed 1 reaches the optimum, seed 2 was cut, seed 3 misses it.
        self.assertIn("| petersen.dimacs | 10 | 15 | 6 | 6 | 6.50 | 1/3 |", rep.stdout)
        self.assertIn("3 runs have not finished and count as unsuccessful", rep.stdout)

    def test_a_solver_killed_by_a_signal_fails_naming_it(self):
        p = self.run_campaign(env=dict(self.env, FAKE_SIGNAL_SEEDS="2"), expect=3)
        self.assertIn("3 failed", p.stdout)
        errs = [r for r in self.results() if r["status"] == "error"]
        self.assertEqual({(r["seed"], r["signal"]) for r in errs}, {(2, "SIGSEGV")})
        rep = self.vcbench("report", self.out, "--no-plots")
        self.assertIn("petersen.dimacs: 1 runs failed (1 killed by SIGSEGV)", rep.stdout)

    def test_short_complement_options_take_the_complement_optimum(self):
        index = os.path.join(self.tmp, "index.tsv")
        with open(index, "w") as f:
            f.write("path\tknown_opt_cover\tkind\n"
                    "petersen.dimacs\t4\tdimacs-clique-complement-needed\n")
        for arg, target in [("-c", 4), ("-qc", 4), ("--complement", 4), ("-q", None)]:
            with self.subTest(arg=arg):
                shutil.rmtree(self.out, ignore_errors=True)
                p = self.vcbench("run", "--instances", GRAPHS[0], "--seeds", "1", "--time", "1",
                                 "--target-from", index, "--solver", FAKE, "--out", self.out,
                                 f"--solver-arg={arg}")
                self.assertEqual(self.results()[0].get("target"), target)
                self.assertEqual("ignored" in p.stderr, target is None, p.stderr)
        p = self.vcbench("run", "--instances", GRAPHS[0], "--seeds", "1", "--time", "1",
                         "--target-from", index, "--solver", FAKE, "--out", self.out + "2",
                         "--solver-arg=-xc", expect=2)
        self.assertIn("cannot be told", p.stderr)

    def test_best_known_values_are_marked_as_bounds(self):
        index = os.path.join(self.tmp, "index.tsv")
        with open(INDEX) as f, open(index, "w") as g:
            g.write(f.read().replace("6\toptimal (exhaustive search)", "6\tbest known (a bound)"))
        self.vcbench("run", "--instances", *GRAPHS, "--seeds", "1-3", "--time", "1",
                     "--target-from", index, "--solver", FAKE, "--out", self.out)
        for rep in (self.vcbench("report", self.out, "--no-plots"),
                    self.vcbench("report", self.out, "--no-plots", "--index", index)):
            self.assertIn("| petersen.dimacs | 10 | 15 | 6\u2020 | 6 | 6.33 | 2/3\u2020 |", rep.stdout)
            self.assertIn("| grid4x5.dimacs | 20 | 31 | 10 | 10 | 10.33 | 2/3 |", rep.stdout)
            self.assertIn("\u2020 best known, not proven optimal", rep.stdout)
            self.assertEqual([r["success_ref"] for r in self.report_rows()],
                             ["best_known", "known", "known"])


class ResumeTest(CliCase):
    def test_second_run_starts_no_task(self):
        self.run_campaign()
        self.assertEqual(len(self.started()), 9)
        with open(os.path.join(self.out, "joblog")) as f:
            joblog = f.read()
        p = self.run_campaign()
        self.assertIn("nothing to run", p.stdout)
        self.assertEqual(len(self.started()), 9)
        with open(os.path.join(self.out, "joblog")) as f:
            self.assertEqual(f.read(), joblog)
        self.assertEqual(len(self.results()), 9)

    def test_interrupted_tasks_run_again(self):
        p = self.run_campaign(env=dict(self.env, FAKE_INTERRUPT_SEEDS="2"), expect=1)
        self.assertIn("3 interrupted", p.stdout)
        self.assertEqual(len(self.results()), 6)
        # A task killed before GNU parallel logged it is unfinished as well.
        with open(os.path.join(self.out, "joblog")) as f:
            lines = f.read().splitlines()
        lost = next(l for l in lines[1:] if l.split("\t")[0] == "7")
        with open(os.path.join(self.out, "joblog"), "w") as f:
            f.write("\n".join(l for l in lines if l != lost) + "\n")
        first = len(self.started())
        self.run_campaign()
        again = self.started()[first:]
        self.assertEqual(sorted(again), sorted([(g, 2) for g in GRAPHS] + [(GRAPHS[0], 3)]))
        self.assertEqual(sorted((r["instance"], r["seed"]) for r in self.results()),
                         sorted((g, s) for g in GRAPHS for s in (1, 2, 3)))

    def test_a_joblog_line_cut_by_a_kill_needs_one_resume(self):
        self.run_campaign()
        path = os.path.join(self.out, "joblog")
        with open(path) as f:
            text = f.read()
        # Cut the last line inside its columns, as a kill during the write would.
        last = text.rstrip("\n").rsplit("\n", 1)[1]
        with open(path, "w") as f:
            f.write(text.rstrip("\n")[:-len(last)] + last[:len(last.split("\t")[0]) + 3])
        first = len(self.started())
        self.run_campaign()
        self.assertEqual(len(self.started()), first + 1)
        self.assertEqual(len(self.results()), 9)
        self.assertIn("nothing to run", self.run_campaign().stdout)

    def test_more_seeds_extend_a_campaign(self):
        self.run_campaign(seeds="1-2")
        self.run_campaign(seeds="1-3")
        self.assertEqual(sorted(s for _, s in self.started()), [1] * 3 + [2] * 3 + [3] * 3)
        self.assertEqual(len(self.results()), 9)

    def test_other_campaign_in_same_directory_is_refused(self):
        self.run_campaign(seeds="1")
        for change in (["--time", "2"], ["--seeds", "2"]):
            args = ["run", "--instances", *GRAPHS, "--seeds", "1", "--time", "1",
                    "--target-from", INDEX, "--solver", FAKE, "--out", self.out]
            i = args.index(change[0])
            args[i + 1] = change[1]
            p = self.vcbench(*args, expect=2)
            self.assertIn("different campaign", p.stderr)


class ErrorsTest(CliCase):
    def test_bad_input_gets_a_message_and_status_2(self):
        missing = os.path.join(self.tmp, "nope.dimacs")
        base = ["run", "--seeds", "1", "--time", "1", "--out", self.out]
        cases = [
            (["--instances", missing, "--solver", FAKE], "not found"),
            (["--instances", os.path.join(self.tmp, "*.clq"), "--solver", FAKE], "no instance matches"),
            (["--instances", "@" + missing, "--solver", FAKE], "cannot read instance list"),
            (["--instances", GRAPHS[0], "--solver", missing], "not an executable"),
            (["--instances", GRAPHS[0], "--solver", FAKE, "--target-from", missing], "cannot read index"),
            (["--instances", GRAPHS[0], "--solver", FAKE, "--sshloginfile", missing], "sshloginfile"),
            (["--instances", GRAPHS[0], "--solver", FAKE, "--target", "3", "--target-from", INDEX],
             "exclude"),
        ]
        for extra, message in cases:
            p = self.vcbench(*base, *extra, expect=2)
            self.assertIn(message, p.stderr, extra)
            self.assertNotIn("Traceback", p.stderr)
        for args, message in [
                (["run", "--instances", GRAPHS[0], "--seeds", "3-1", "--time", "1",
                  "--solver", FAKE, "--out", self.out], "seed range"),
                (["run", "--instances", GRAPHS[0], "--seeds", "1", "--time", "0",
                  "--solver", FAKE, "--out", self.out], "--time"),
                (["run", "--instances", GRAPHS[0], "--seeds", "1", "--time", "inf",
                  "--solver", FAKE, "--out", self.out], "--time"),
                (["report", self.tmp], "no campaign"),
                (["collect", missing], "no campaign")]:
            p = self.vcbench(*args, expect=2)
            self.assertIn(message, p.stderr, args)
            self.assertNotIn("Traceback", p.stderr)

    def test_damaged_campaign_files_get_a_message(self):
        self.run_campaign(seeds="1")
        path = os.path.join(self.out, "campaign.json")
        with open(path) as f:
            good = json.load(f)
        for label, damage in [
                ("not JSON", lambda c: "{"),
                ("list", lambda c: []),
                ("no tasks", lambda c: {k: v for k, v in c.items() if k != "tasks"}),
                ("task id", lambda c: dict(c, tasks=[dict(c["tasks"][0], id="x")])),
                ("seed", lambda c: dict(c, tasks=[dict(c["tasks"][0], seed=None)])),
                ("time", lambda c: dict(c, time="60")),
                ("solver", lambda c: dict(c, solver={"kind": "vcsolve"})),
                ("instances", lambda c: dict(c, instances=[{"path": 3}]))]:
            with self.subTest(label):
                with open(path, "w") as f:
                    d = damage(good)
                    f.write(d if isinstance(d, str) else json.dumps(d))
                for args in (["collect", self.out], ["report", self.out, "--no-plots"]):
                    p = self.vcbench(*args, expect=2)
                    self.assertIn("damaged", p.stderr)
                    self.assertNotIn("Traceback", p.stderr)
                p = self.run_campaign(seeds="1", expect=2)
                self.assertIn("damaged", p.stderr)
        # A joblog with garbage lines is read around them.
        with open(path, "w") as f:
            json.dump(good, f)
        with open(os.path.join(self.out, "joblog"), "a") as f:
            f.write("garbage\n\t\t\n9999\tx")
        self.vcbench("collect", self.out)

    def test_run_options_refused(self):
        base = ["run", "--instances", GRAPHS[0], "--seeds", "1", "--time", "1",
                "--solver", FAKE]
        for extra, message in [
                (["--out", self.out, "-j", "0"], "at least 1"),
                (["--out", self.out, "-j", "50%"], "whole number"),
                (["--out", ""], "--out is empty"),
                (["--out", self.out, "--command", "x {instance}"], "replaces --solver"),
                (["--out", self.out, "--size-regex", "x"], "go with --command")]:
            p = self.vcbench(*base, *extra, expect=2)
            self.assertIn(message, p.stderr, extra)
        self.assertFalse(os.path.exists(self.out))

    def test_no_solver_anywhere(self):
        env = dict(self.env, PATH="/usr/bin:/bin")
        p = self.vcbench("run", "--instances", GRAPHS[0], "--seeds", "1", "--time", "1",
                         "--out", self.out, env=env, expect=2)
        self.assertIn("vcsolve not found", p.stderr)

    def test_instance_list_file(self):
        os.mkdir(os.path.join(self.tmp, "sub"))
        shutil.copy(GRAPHS[0], os.path.join(self.tmp, "sub", "petersen.dimacs"))
        lst = os.path.join(self.tmp, "graphs.list")
        with open(lst, "w") as f:
            f.write(f"# relative to the list\nsub/petersen.dimacs\n\n{FIXTURES}/g*.dimacs\n"
                    "sub/petersen.dimacs\n")
        got = instances.expand_instances([lst])
        self.assertEqual([os.path.relpath(p, self.tmp) if p.startswith(self.tmp)
                          else os.path.basename(p) for p in got],
                         ["sub/petersen.dimacs", "gnm18-45.dimacs", "grid4x5.dimacs"])
        self.assertEqual(instances.expand_instances(["@" + lst]), got)


class SafetyTest(CliCase):
    """Names and arguments reach the solver as given: nothing in them is run,
    expanded, trimmed or written outside the results folder."""

    def test_hostile_names_are_passed_literally(self):
        # Each of these ran code, wrote elsewhere or lost a character before.
        odd = os.path.join(self.tmp, "in{1} $(touch Y) 'q\" ")  # trailing blank kept
        os.mkdir(odd)
        graph = os.path.join(odd, "g{=system(\"touch X\")=}.dimacs ")
        shutil.copy(GRAPHS[0], graph)
        bin_dir = os.path.join(self.tmp, "bin{2}")
        os.mkdir(bin_dir)
        solver = os.path.join(bin_dir, "vc{=system(\"touch X\")=}solve")
        shutil.copy(FAKE, solver)
        for out in ['res{=system("touch X")=}', "out{2}", "new\nline $(touch Y)"]:
            with self.subTest(out=out):
                self.out = os.path.join(self.tmp, out)
                self.vcbench("run", "--instances", graph, GRAPHS[1], "--seeds", "1-2",
                             "--time", "1", "--solver", solver, "--out", self.out,
                             "--solver-arg=--x={=system(\"touch X\")=}", "--solver-arg={}",
                             "--solver-arg= {#} ")
                self.assertEqual(len(self.results()), 4)
                with open(self.log) as f:
                    runs = [json.loads(l) for l in f]
                for inst, seed, extra in runs:
                    self.assertIn(inst, (graph, GRAPHS[1]))
                    self.assertEqual(extra, ['--x={=system("touch X")=}', "{}", " {#} "])
                self.assertEqual({r["instance"] for r in self.results()}, {graph, GRAPHS[1]})
                os.remove(self.log)
        for root, dirs, files in os.walk(self.tmp):
            self.assertFalse({"X", "Y"} & set(files), root)
        # Everything a campaign writes stays in its folder.
        self.assertEqual(sorted(os.listdir(self.tmp)),
                         sorted(["bin{2}", os.path.basename(odd), 'res{=system("touch X")=}',
                                 "out{2}", "new\nline $(touch Y)"]))

    def test_random_arguments_arrive_unchanged(self):
        rng = random.Random(16)
        alphabet = " \t\n\r'\"\\$`{}()[]*?;&|<>!#~%=+,.:@^-_/aZ9\u00e9\u2603"
        args = ["".join(rng.choice(alphabet) for _ in range(rng.randint(0, 12)))
                for _ in range(60)]
        # Words GNU parallel or sh might read in their own way, whole.
        args += ["{}", "{1}", "{#}", "{%}", "{=$_=uc=}", "-", "--", "''", "\\", "$1", "*"]
        self.vcbench("run", "--instances", GRAPHS[0], "--seeds", "1", "--time", "1",
                     "--solver", FAKE, "--out", self.out, *(f"--solver-arg={a}" for a in args))
        with open(self.log) as f:
            (run,) = [json.loads(l) for l in f]
        self.assertEqual(run[2], args)

    def test_names_that_are_not_utf8(self):
        raw = os.path.join(os.fsencode(self.tmp), b"g\xff\xfe.dimacs")
        shutil.copy(GRAPHS[0], raw)
        p = self.vcbench("run", "--instances", os.fsdecode(raw), "--seeds", "1", "--time", "1",
                         "--solver", FAKE, "--out", self.out)
        self.assertNotIn("Traceback", p.stderr)
        self.assertEqual(os.fsencode(self.results()[0]["instance"]), raw)
        self.assertEqual(os.fsencode(self.started()[0][0]), raw)
        # The figures too: PDF and SVG writers refuse a name's stray bytes.
        plots = have_matplotlib()
        rep = self.vcbench("report", self.out, *([] if plots else ["--no-plots"]))
        self.assertIn("| g", rep.stdout)
        self.assertNotIn("Traceback", rep.stderr)
        if plots:
            for name in ("rtd.pdf", "rtd.svg", "anytime.pdf", "anytime.svg"):
                self.assertTrue(os.path.exists(os.path.join(self.out, name)), name)
        missing = os.fsdecode(os.path.join(os.fsencode(self.tmp), b"no\xff.dimacs"))
        p = self.vcbench("run", "--instances", missing, "--seeds", "1", "--time", "1",
                         "--solver", FAKE, "--out", self.out + "2", expect=2)
        self.assertIn("not found", p.stderr)
        self.assertNotIn("Traceback", p.stderr)

    def test_a_second_vcbench_on_the_same_folder_is_refused(self):
        env = dict(self.env, FAKE_SLEEP="30")
        first = subprocess.Popen([sys.executable, VCBENCH, "run", "--instances", GRAPHS[0],
                                  "--seeds", "1", "--time", "1", "--solver", FAKE,
                                  "--out", self.out], env=env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        try:
            wait_for(lambda: self.started())
            p = self.vcbench("run", "--instances", GRAPHS[0], "--seeds", "1", "--time", "1",
                             "--solver", FAKE, "--out", self.out, expect=4)
            self.assertIn("in use by another vcbench", p.stderr)
            self.assertEqual(len(self.started()), 1)
        finally:
            first.terminate()
            first.wait(timeout=60)


def wait_for(cond, timeout=60):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        v = cond()
        if v:
            return v
        time.sleep(0.05)
    raise AssertionError("timed out waiting")


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


class StoppingTest(CliCase):
    """A stopped vcbench leaves nothing running and no temporary file, and
    its campaign resumes with the tasks it cut short."""

    def setUp(self):
        super().setUp()
        self.pids = os.path.join(self.tmp, "pids")
        self.tmpdir = os.path.join(self.tmp, "tmp")
        os.mkdir(self.pids)
        os.mkdir(self.tmpdir)
        self.env.update(FAKE_PIDS=self.pids, TMPDIR=self.tmpdir)

    def start(self):
        env = dict(self.env, FAKE_SLEEP="60", FAKE_SLEEP_SEEDS="2")
        proc = subprocess.Popen([sys.executable, VCBENCH, "run", "--instances", *GRAPHS,
                                 "--seeds", "1-2", "--time", "1", "--solver", FAKE,
                                 "--out", self.out, "-j", "6"], env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        # Seed 1 finishes (GNU parallel has logged it and stored its
        # output: a task logged but not yet stored is run again, rightly,
        # and would make the resume's count depend on the machine's load);
        # the three runs of seed 2 sleep.
        wait_for(lambda: len(self.started()) == 6 and len(os.listdir(self.pids)) == 3
                 and self.states().count("ok") == 3)
        return proc, [int(p) for p in os.listdir(self.pids)]

    def states(self):
        camp = campaign.load_campaign(self.out)
        joblog = campaign.read_joblog(self.out)[0]
        return [campaign.task_state(self.out, camp, t, joblog)[0] for t in camp["tasks"]]

    def check_resumes(self, solvers):
        wait_for(lambda: not any(alive(p) for p in solvers), timeout=30)
        wait_for(lambda: not os.listdir(self.tmpdir), timeout=30)
        first = len(self.started())
        self.vcbench("run", "--instances", *GRAPHS, "--seeds", "1-2", "--time", "1",
                     "--solver", FAKE, "--out", self.out, "-j", "6")
        self.assertEqual(sorted(self.started()[first:]), sorted((g, 2) for g in GRAPHS))
        self.assertEqual(len(self.results()), 6)
        self.assertEqual(os.listdir(self.tmpdir), [])

    def test_sigterm_stops_the_solvers_and_the_run_resumes(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(sig=sig):
                shutil.rmtree(self.out, ignore_errors=True)
                if os.path.exists(self.log):
                    os.remove(self.log)
                proc, solvers = self.start()
                proc.send_signal(sig)
                out, err = proc.communicate(timeout=60)
                self.assertEqual(proc.returncode, 1, err)
                # GNU parallel logs no job it stopped: they are pending.
                self.assertIn("3 finished, 0 failed, 0 interrupted, 3 pending", out)
                self.assertIn("run the same command again", err)
                self.assertFalse(any(alive(p) for p in solvers))
                self.check_resumes(solvers)

    def test_sigkill_of_vcbench_stops_its_solvers(self):
        proc, solvers = self.start()
        proc.kill()
        proc.communicate(timeout=60)
        # GNU parallel learns of it by the parent-death signal and stops
        # its jobs; the folder stays locked until they have ended.
        self.check_resumes(solvers)


class SlurmTest(CliCase):
    def slurm(self, *extra, seeds="1-3"):
        self.run_campaign(seeds=seeds, extra=("--slurm", *extra))
        with open(os.path.join(self.out, "slurm", "job.sh")) as f:
            return f.read()

    def array_of(self, script):
        return next(l.split("=", 1)[1] for l in script.splitlines()
                    if l.startswith("#SBATCH --array="))

    def run_array(self, script, env=None):
        """Run every array task here, as Slurm would elsewhere."""
        path = os.path.join(self.out, "slurm", "job.sh")
        array_range = self.array_of(script).split("%")[0]
        ids = []
        for part in array_range.split(","):
            lo, _, hi = part.partition("-")
            ids += range(int(lo), int(hi or lo) + 1)
        for i in ids:
            subprocess.run(["bash", path], env=dict(env or self.env, SLURM_ARRAY_TASK_ID=str(i)),
                           check=True, timeout=60)

    def test_script_checks_and_runs(self):
        script = self.slurm("--slurm-option=--partition=short", "--slurm-max-running", "4")
        path = os.path.join(self.out, "slurm", "job.sh")
        subprocess.run(["bash", "-n", path], check=True)
        self.assertEqual(self.array_of(script), "1-9%4")
        self.assertIn("#SBATCH --partition=short\n", script)
        self.assertEqual(self.started(), [])
        self.run_array(script, env=dict(self.env, FAKE_INTERRUPT_SEEDS="3"))
        self.assertEqual(len(self.started()), 9)
        p = self.vcbench("collect", self.out, expect=1)
        self.assertIn("6 finished", p.stdout)
        self.assertIn("3 interrupted", p.stdout)
        # Resubmission covers only the interrupted tasks (seed 3: ids 7-9).
        script = self.slurm()
        self.assertEqual(self.array_of(script), "7-9")
        self.run_array(script)
        self.vcbench("collect", self.out)
        recs = self.results()
        self.assertEqual(sorted((r["instance"], r["seed"]) for r in recs),
                         sorted((g, s) for g in GRAPHS for s in (1, 2, 3)))
        for r in recs:
            self.assertTrue(r.get("trace"), r)
            self.assertEqual(r["exit"], 0 if r["size"] <= r["target"] else 1, r)
        self.vcbench("report", self.out, "--no-plots")
        self.assertEqual([r["successes"] for r in self.report_rows()], ["2", "2", "2"])

    def test_several_tasks_per_array_task(self):
        script = self.slurm("--slurm-tasks-per-job", "4", seeds="1-4")
        subprocess.run(["bash", "-n", os.path.join(self.out, "slurm", "job.sh")], check=True)
        self.assertEqual(self.array_of(script), "1-3")   # 12 tasks, 4 each
        self.assertIn("#SBATCH --time=0:03:04", script)  # 4 x (1 + 30) + 60 s
        self.run_array(script)
        self.assertEqual(len(self.started()), 12)
        self.vcbench("collect", self.out)
        self.assertEqual(len(self.results()), 12)

    def test_a_crash_fails_as_it_does_locally(self):
        script = self.slurm("--solver-arg=--jobs=2")
        self.assertIn("#SBATCH --cpus-per-task=2\n", script)
        self.run_array(script, env=dict(self.env, FAKE_SIGNAL_SEEDS="2"))
        p = self.vcbench("collect", self.out, expect=3)
        self.assertIn("6 finished, 3 failed, 0 interrupted", p.stdout)
        self.assertEqual({(r["seed"], r.get("signal")) for r in self.results()
                          if r["status"] == "error"}, {(2, "SIGSEGV")})
        # Failed, so a new array does not run them again.
        self.assertIn("nothing to run", self.run_campaign(extra=("--slurm", "--solver-arg=--jobs=2"),
                                                          expect=3).stdout)

    def test_script_quotes_every_path_and_word(self):
        self.out = os.path.join(self.tmp, "res $(touch Y) `touch Y` {2} 100%")
        odd = os.path.join(self.tmp, "g $(touch Y);'x'.dimacs ")
        shutil.copy(GRAPHS[0], odd)
        bin_dir = os.path.join(self.tmp, "bin")
        os.mkdir(bin_dir)
        sbatch = os.path.join(bin_dir, "sbatch")
        with open(sbatch, "w") as f:
            f.write('#!/bin/sh\nprintf "%s\\n" "$@" > "$SBATCH_LOG"\necho "Submitted batch job 7"\n')
        os.chmod(sbatch, 0o755)
        env = dict(self.env, PATH=bin_dir + os.pathsep + os.environ["PATH"],
                   SBATCH_LOG=os.path.join(self.tmp, "sbatch.log"))
        p = self.vcbench("run", "--instances", odd, "--seeds", "1-2", "--time", "1",
                         "--solver", FAKE, "--out", self.out, "--slurm",
                         "--solver-arg=--x=$(touch Y)", "--solver-arg=a'b", "--submit", env=env)
        path = os.path.join(self.out, "slurm", "job.sh")
        with open(os.path.join(self.tmp, "sbatch.log")) as f:
            self.assertEqual(f.read(), path + "\n")
        with open(path) as f:
            script = f.read()
        subprocess.run(["bash", "-n", path], check=True)
        # sbatch reads #SBATCH lines itself: double quotes keep the blanks,
        # %% is a literal % (and %A_%a the job's numbers).
        log = os.path.join(self.out.replace("%", "%%"), "slurm", "logs", "%A_%a.log")
        self.assertIn(f'#SBATCH --output="{log}"\n', script)
        self.run_array(script)
        self.vcbench("collect", self.out)
        self.assertEqual(sorted(r["seed"] for r in self.results()), [1, 2])
        self.assertEqual(sorted(self.started()), [(odd, 1), (odd, 2)])
        with open(self.log) as f:
            self.assertTrue(all(json.loads(l)[2] == ["--x=$(touch Y)", "a'b"] for l in f))
        self.assertFalse(any("Y" in files for _, _, files in os.walk(self.tmp)))
        # The printed command reads back as the same words.
        p = self.vcbench("run", "--instances", odd, "--seeds", "1-3", "--time", "1",
                         "--solver", FAKE, "--out", self.out, "--slurm",
                         "--solver-arg=--x=$(touch Y)", "--solver-arg=a'b")
        line = next(l for l in p.stdout.splitlines() if l.startswith("submit with: "))
        self.assertEqual(shlex.split(line[len("submit with: "):]), ["sbatch", path])

    def test_what_sbatch_cannot_read_is_refused(self):
        for out, opts, message in [
                ("plain", ["--slurm-option=--partition=a\n#!/bin/sh"], "control character"),
                ('with"quote', [], "quote"),
                ("new\nline", [], "control character")]:
            p = self.vcbench("run", "--instances", GRAPHS[0], "--seeds", "1", "--time", "1",
                             "--solver", FAKE, "--out", os.path.join(self.tmp, out),
                             "--slurm", *opts, expect=2)
            self.assertIn(message, p.stderr, out)
            self.assertFalse(os.path.exists(os.path.join(self.tmp, out, "slurm", "job.sh")))


OTHER = os.path.join(HERE, "fake_other")


class ReportTest(CliCase):
    """Campaigns side by side: vcsolve (the stand-in) against another solver
    run by a command template."""

    def campaigns(self):
        a, b = os.path.join(self.tmp, "a"), os.path.join(self.tmp, "b")
        self.out = a
        self.run_campaign()
        self.vcbench("run", "--instances", *GRAPHS, "--seeds", "1-3", "--time", "1",
                     "--target-from", INDEX, "--out", b,
                     "--command", OTHER + " {instance} -s {seed} -t {time}",
                     "--size-regex", r"best (\d+)", "--time-regex", r"after ([\d.]+) s")
        return a, b

    def test_side_by_side(self):
        a, b = self.campaigns()
        self.out = os.path.join(self.tmp, "cmp")
        p = self.vcbench("report", a, b, "--label", "vcsolve", "--label", "other",
                         "--out", self.out)
        rows = {(r["config"], r["instance"]): r for r in self.report_rows()}
        self.assertEqual(len(rows), 6)
        # The stand-in misses the optimum with seed 3 only; the other solver
        # reaches it with seed 2 only, and never on the grid.
        for inst, ours, theirs in [("petersen.dimacs", "2", "1"), ("grid4x5.dimacs", "2", "0"),
                                   ("gnm18-45.dimacs", "2", "1")]:
            self.assertEqual(rows[("vcsolve", inst)]["successes"], ours)
            self.assertEqual(rows[("other", inst)]["successes"], theirs)
            self.assertEqual(rows[("other", inst)]["success_ref"], "known")
        other = rows[("other", "petersen.dimacs")]
        self.assertAlmostEqual(float(other["mean_gap_pct"]), 100 * (20 / 3 - 6) / 6)
        self.assertAlmostEqual(float(other["median_cpu_time"]), 0.004)
        self.assertEqual(other["unverified"], "0")
        self.assertIn("| Instance | n | m | Opt | vcsolve best | vcsolve avg | vcsolve success |",
                      p.stdout)
        self.assertIn("| petersen.dimacs | 10 | 15 | 6 | 6 | 6.33 | 2/3 | 0.025 | 6 | 6.67 | 1/3 |",
                      p.stdout)
        self.assertIn("By family", p.stdout)
        # n and m come from vcsolve's JSON whichever campaign comes first.
        p = self.vcbench("report", b, a, "--out", self.out, "--no-plots")
        self.assertIn("| petersen.dimacs | 10 | 15 | 6 |", p.stdout)
        self.assertIn("fake_vcsolve 1.2.3", p.stdout)      # the recorded solver version
        if not have_matplotlib():
            return
        for stem in ("rtd", "anytime"):
            for ext, magic in (("png", b"\x89PNG"), ("pdf", b"%PDF"), ("svg", b"<?xml")):
                with open(os.path.join(self.out, f"{stem}.{ext}"), "rb") as f:
                    self.assertEqual(f.read(len(magic)), magic, (stem, ext))
        with open(os.path.join(self.out, "rtd.svg")) as f:
            svg = f.read()
        # One line per solver, its runs counted; the runs that never reached
        # the optimum shown as censored.
        self.assertIn("vcsolve (6/9 runs)", svg)
        self.assertIn("other (2/9 runs)", svg)
        self.assertIn("censored at the time limit", svg)
        with open(os.path.join(self.out, "anytime.svg")) as f:
            svg = f.read()
        # The other solver writes no trace: only vcsolve has a curve.
        self.assertIn("vcsolve (9 runs)", svg)
        self.assertNotIn("other (", svg)
        # A line per family and campaign, on request.
        self.vcbench("report", a, b, "--label", "vcsolve", "--label", "other",
                     "--out", self.out, "--lines", "family")
        with open(os.path.join(self.out, "rtd.svg")) as f:
            svg = f.read()
        for label in ("vcsolve: petersen (2/3 runs)", "other: grid4x5 (0/3 runs)",
                      "other: gnm18 (1/3 runs)"):
            self.assertIn(label, svg)

    def test_report_arguments(self):
        a, b = self.campaigns()
        # A results folder that cannot be written (here: traces/ and
        # results.jsonl cannot be replaced) is still reported from its outputs.
        shutil.rmtree(os.path.join(a, "traces"))
        os.remove(os.path.join(a, "results.jsonl"))
        for name in ("traces", "results.jsonl"):
            os.mkdir(os.path.join(a, name))
            with open(os.path.join(a, name, "keep"), "w"):
                pass
        p = self.vcbench("report", a, "--out", os.path.join(self.tmp, "elsewhere"))
        self.assertIn("cannot update", p.stderr)
        self.assertIn("| petersen.dimacs | 10 | 15 | 6 | 6 | 6.33 | 2/3 |", p.stdout)
        if have_matplotlib():
            with open(os.path.join(self.tmp, "elsewhere", "anytime.svg")) as f:
                self.assertIn("petersen.dimacs (3 runs)", f.read())
        # A reader that goes away (`| head`) ends the report quietly.
        proc = subprocess.Popen([sys.executable, VCBENCH, "report", a, "--out",
                                 os.path.join(self.tmp, "piped")], env=self.env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                stdin=subprocess.DEVNULL)
        proc.stdout.close()
        err = proc.stderr.read().decode()
        self.assertEqual(proc.wait(timeout=240), 141, err)
        self.assertNotIn("Broken pipe", err)
        self.assertNotIn("Traceback", err)
        for args, message in [([a, b], "needs --out"),
                              ([a, b, "--label", "x", "--out", self.tmp], "1 --label for 2")]:
            p = self.vcbench("report", *args, expect=2)
            self.assertIn(message, p.stderr)
        # Many instances: every one gets its own colour and a legend entry.
        many = []
        for i in range(12):
            many.append(os.path.join(self.tmp, f"g{i:02d}.dimacs"))
            shutil.copy(GRAPHS[i % 3], many[-1])
        self.out = os.path.join(self.tmp, "many")
        self.vcbench("run", "--instances", *many, "--seeds", "1-2", "--time", "1",
                     "--solver", FAKE, "--out", self.out)
        p = self.vcbench("report", self.out)
        self.assertIn("| g11.dimacs |", p.stdout)
        if have_matplotlib():
            with open(os.path.join(self.out, "rtd.svg")) as f:
                svg = f.read()
            self.assertEqual(sum(f"g{i:02d}.dimacs (" in svg for i in range(12)), 12)


class CommandTest(CliCase):
    def test_json_key_and_no_answer(self):
        p = self.vcbench("run", "--instances", *GRAPHS, "--seeds", "1-2", "--time", "0.5",
                         "--out", self.out, "--command",
                         OTHER + " {instance} -s {seed} -t {time} --json",
                         "--size-key", "result.size", "--time-key", "result.seconds")
        recs = {(os.path.basename(r["instance"]), r["seed"]): r for r in self.results()}
        self.assertEqual((recs[("petersen.dimacs", 1)]["size"],
                          recs[("petersen.dimacs", 1)]["cpu_time"]), (7, 0.002))
        self.assertIsNone(recs[("grid4x5.dimacs", 2)]["verified"])
        with open(os.path.join(self.out, "campaign.json")) as f:
            camp = json.load(f)
        self.assertEqual(camp["solver"]["template"][0], OTHER)
        self.assertTrue(camp["machine"]["cpu_model"])
        # An answer the key does not find is a failed run, not a crash.
        out2 = self.out + "2"
        p = self.vcbench("run", "--instances", GRAPHS[0], "--seeds", "1", "--time", "1",
                         "--out", out2, "--command", OTHER + " {instance} -s {seed} --json",
                         "--size-key", "result.nope", expect=3)
        self.assertIn("1 failed", p.stdout)


class InstallTest(unittest.TestCase):
    def test_version_is_the_project_version(self):
        top = os.environ.get("VCBENCH_TOP_SOURCE", os.path.join(TOOL, "..", ".."))
        with open(os.path.join(top, "CMakeLists.txt")) as f:
            m = re.search(r"project\(vcover VERSION ([\d.]+)", f.read())
        import vcbench_lib
        self.assertEqual(vcbench_lib.__version__, m.group(1))
        p = subprocess.run([sys.executable, VCBENCH, "--version"], capture_output=True, text=True)
        self.assertEqual(p.stdout.strip(), f"vcbench {m.group(1)}")

    def test_installed_vcbench_runs_with_the_vcsolve_beside_it(self):
        build = os.environ.get("VCBENCH_BUILD_DIR")
        if not build:
            self.skipTest("not run by ctest: no build folder to install from")
        with tempfile.TemporaryDirectory() as prefix:
            subprocess.run(["cmake", "--install", build, "--component", "vcbench",
                            "--prefix", prefix], check=True, capture_output=True)
            exe = os.path.join(prefix, "bin", "vcbench")
            shutil.copy(FAKE, os.path.join(prefix, "bin", "vcsolve"))
            env = {k: v for k, v in os.environ.items() if k != "VCBENCH_SOLVER"}
            out = os.path.join(prefix, "results")
            p = subprocess.run([exe, "run", "--instances", GRAPHS[0], "--seeds", "1",
                                "--time", "1", "--out", out], capture_output=True, text=True,
                               env=env, timeout=120)
            self.assertEqual(p.returncode, 0, p.stderr)
            with open(os.path.join(out, "campaign.json")) as f:
                self.assertEqual(json.load(f)["solver"]["path"],
                                 os.path.join(prefix, "bin", "vcsolve"))


class RealSolverTest(CliCase):
    """The campaign on the real vcsolve: 3 instances x 3 seeds x 1 second."""

    def test_real_campaign(self):
        solver = os.environ.get("VCBENCH_REAL_SOLVER")
        if not solver:
            self.skipTest("vcsolve is not built in this tree")
        self.assertTrue(os.access(solver, os.X_OK), solver)
        self.run_campaign(solver=solver)
        recs = self.results()
        self.assertEqual(len(recs), 9)
        for r in recs:
            self.assertEqual(r["status"], "ok", r)
            self.assertTrue(r["verified"], r)
            self.assertEqual((r["n"], r["m"]), NM[r["instance"]], r)
            self.assertEqual(r["size"], OPT[r["instance"]], r)
            with open(os.path.join(self.out, r["trace"])) as f:
                points = campaign.parse_trace(f.read())
            self.assertTrue(points, r)
            self.assertEqual(min(p[2] for p in points), r["size"], r)
        self.vcbench("report", self.out)
        rows = self.report_rows()
        self.assertEqual([r["successes"] for r in rows], ["3", "3", "3"])
        # The whole run's CPU time holds the search's time to the cover.
        for row in rows:
            self.assertGreaterEqual(float(row["median_total_cpu"]), float(row["median_cpu_time"]))
        self.run_campaign(solver=solver)
        self.assertEqual(len(self.results()), 9)

    def test_build_launcher_uses_the_build_vcsolve(self):
        launcher = os.environ.get("VCBENCH_LAUNCHER")
        solver = os.environ.get("VCBENCH_REAL_SOLVER")
        if not (launcher and solver):
            self.skipTest("no build launcher with vcsolve")
        subprocess.run([launcher, "run", "--instances", GRAPHS[0], "--seeds", "1", "--time", "1",
                        "--out", self.out], env=self.env, check=True, capture_output=True,
                       timeout=120)
        with open(os.path.join(self.out, "campaign.json")) as f:
            self.assertEqual(json.load(f)["solver"]["path"], os.path.abspath(solver))
        self.assertTrue(self.results()[0]["verified"])


class SlurmClusterTest(CliCase):
    """The array job on a real one-node Slurm, started for this test and
    stopped after (skipped, saying why, where Slurm cannot run)."""

    @classmethod
    def setUpClass(cls):
        import slurm_cluster
        try:
            cls.cluster = slurm_cluster.start()
        except slurm_cluster.Unavailable as e:
            raise unittest.SkipTest(str(e))

    @classmethod
    def tearDownClass(cls):
        cls.cluster.stop()

    def submit(self, env, expect=0):
        p = self.run_campaign(extra=("--slurm", "--submit"), env=dict(env, **self.cluster.env),
                              expect=expect)
        return int(re.search(r"Submitted batch job (\d+)", p.stdout).group(1))

    def test_array_runs_is_cancelled_and_resumes(self):
        # A folder name that sbatch and bash must both take literally.
        self.out = os.path.join(self.tmp, "res $HOME 100% {2} `x`")
        # Seed 3 (tasks 7-9) sleeps until the job is cancelled.
        job = self.submit(dict(self.env, FAKE_SLEEP="120", FAKE_SLEEP_SEEDS="3"))
        wait_for(lambda: len(self.started()) == 9 and len(os.listdir(
            os.path.join(self.out, "runs"))) >= 6 * 3 + 3, timeout=120)
        # While the array runs, a new one would start its running tasks again.
        p = self.run_campaign(extra=("--slurm", "--submit"),
                              env=dict(self.env, **self.cluster.env), expect=4)
        self.assertIn(f"Slurm job {job} of this campaign is still queued or running", p.stderr)
        self.cluster.cancel(job)
        self.cluster.wait_done(job)
        p = self.vcbench("collect", self.out, expect=1)
        self.assertIn("6 finished", p.stdout)
        # Resubmission covers the cancelled tasks only.
        job = self.submit(self.env)
        with open(os.path.join(self.out, "slurm", "job.sh")) as f:
            self.assertIn("#SBATCH --array=7-9\n", f.read())
        self.cluster.wait_done(job)
        self.vcbench("collect", self.out)
        self.assertEqual(sorted((r["instance"], r["seed"]) for r in self.results()),
                         sorted((g, s) for g in GRAPHS for s in (1, 2, 3)))
        self.assertEqual(sorted(self.started()[9:]), sorted((g, 3) for g in GRAPHS))
        self.assertEqual({r["host"] for r in self.results()}, {socket.gethostname()})
        logs = os.listdir(os.path.join(self.out, "slurm", "logs"))
        self.assertEqual(len(logs), 12, logs)


if __name__ == "__main__":
    unittest.main()
