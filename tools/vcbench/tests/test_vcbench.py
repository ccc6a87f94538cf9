"""vcbench tests: parsing units, then whole campaigns through the CLI.

Campaigns run a stand-in solver (fake_vcsolve) whose results follow from its
arguments; RealSolverTest runs the real vcsolve when ctest passes its path in
VCBENCH_REAL_SOLVER.
"""
import csv
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.dirname(HERE)
sys.path.insert(0, TOOL)
import vcbench  # noqa: E402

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
        return True
    except ImportError:
        return False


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

    def vcbench(self, *args, env=None, expect=0):
        p = subprocess.run([sys.executable, VCBENCH, *args], capture_output=True, text=True,
                           env=env or self.env, timeout=240, stdin=subprocess.DEVNULL)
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
            return [(l.split()[0], int(l.split()[1])) for l in f if l.strip()]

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
            self.assertEqual(vcbench.parse_seeds(text), seeds, text)
        for bad in ["", "5-1", "x", "1-", "-3", "1,,2", "1-3,2", "1.5"]:
            with self.assertRaises(vcbench.UsageError, msg=bad):
                vcbench.parse_seeds(bad)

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
            self.assertEqual(vcbench.known_optimum(inst, rows, d), opt, inst)
        # Solving the complement (vcsolve --complement) turns that around.
        self.assertEqual(vcbench.known_optimum("hamming6-2.clq", rows, d, complement=True), 32)
        self.assertIsNone(vcbench.known_optimum("frb30-15-1.mis", rows, d, complement=True))

    def test_index_file(self):
        rows = vcbench.read_index(INDEX)
        self.assertEqual({r["path"]: r["known_opt"] for r in rows},
                         {os.path.basename(g): o for g, o in OPT.items()})
        # The same file by its real path wins over name matching.
        self.assertEqual(vcbench.known_optimum(GRAPHS[1], rows, FIXTURES), 10)
        with tempfile.NamedTemporaryFile("w", suffix=".tsv") as f:
            f.write("path\tknown_opt_cover\nx.mis\tabc\n")
            f.flush()
            with self.assertRaisesRegex(vcbench.UsageError, "not a number"):
                vcbench.read_index(f.name)

    def test_traces(self):
        for text, points in [
                ("cpu_time,step,size\n0.5,10,30\n1.25,20,28\n", [(0.5, 10, 30), (1.25, 20, 28)]),
                ("0.5,10,30\n", [(0.5, 10, 30)]),
                ("cpu_seconds,step,size,seed\n0,0,7,1\n0.01,2,6,1\n", [(0, 0, 7), (0.01, 2, 6)]),
                ("size,step,seconds\n30,10,0.5\n", [(0.5, 10, 30)]),
                ("# comment\n\n0.1, 1, 9\ngarbage line\n0.2,2\n", [(0.1, 1, 9)])]:
            self.assertEqual(vcbench.parse_trace(text), points, text)
        self.assertEqual(vcbench.best_over_time([(0.1, 1, 9), (0.3, 3, 9), (0.2, 2, 7)]),
                         [(0.1, 9), (0.2, 7)])

    def test_solver_output(self):
        obj, trace = vcbench.parse_output(
            'c chatter {not json}\n{\n "size": 5,\n "n": 9\n}\n\n#vcbench-trace\n0.1,1,5\n')
        self.assertEqual(obj, {"size": 5, "n": 9})
        self.assertEqual(vcbench.parse_trace(trace), [(0.1, 1, 5)])
        self.assertEqual(vcbench.parse_output('{"size": 5'), (None, ""))
        self.assertEqual(vcbench.parse_output(""), (None, ""))

    def test_array_range_of(self):
        self.assertEqual(vcbench.array_range_of([1, 2, 3, 5, 7, 8]), "1-3,5,7-8")
        self.assertEqual(vcbench.array_range_of([4]), "4")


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

    def test_failed_runs_are_reported_not_fatal(self):
        broken = os.path.join(self.tmp, "broken.dimacs")
        shutil.copy(GRAPHS[0], broken)
        p = self.vcbench("run", "--instances", GRAPHS[0], broken, "--seeds", "1-2", "--time", "1",
                         "--solver", FAKE, "--out", self.out, expect=1)
        self.assertIn("2 failed", p.stdout)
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
                     "--solver", FAKE, "--out", self.out)
        self.assertEqual(len(self.started()), before)
        self.vcbench("run", "--instances", GRAPHS[0], broken, "--seeds", "1-2", "--time", "1",
                     "--solver", FAKE, "--out", self.out, "--retry-errors", expect=1)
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
                    'exec sh -c "$*"\n')
        os.chmod(ssh, 0o755)
        logins = os.path.join(self.tmp, "hosts")
        with open(logins, "w") as f:
            f.write("2/hostA\n2/hostB\n")
        self.run_campaign(seeds="1-2", extra=("--sshloginfile", logins,
                                              "--ssh", ssh.replace(" ", "\\ ")))
        recs = self.results()
        self.assertEqual(len(recs), 6)
        self.assertTrue({r["host"] for r in recs} <= {"hostA", "hostB"})
        self.assertTrue(all(r.get("trace") for r in recs))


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
                (["run", "--instances", GRAPHS[0], "--seeds", "1", "--time", "0.5",
                  "--solver", FAKE, "--out", self.out], "--time"),
                (["report", self.tmp], "no campaign"),
                (["collect", missing], "no campaign")]:
            p = self.vcbench(*args, expect=2)
            self.assertIn(message, p.stderr, args)
            self.assertNotIn("Traceback", p.stderr)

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
        got = vcbench.expand_instances([lst])
        self.assertEqual([os.path.relpath(p, self.tmp) if p.startswith(self.tmp)
                          else os.path.basename(p) for p in got],
                         ["sub/petersen.dimacs", "gnm18-45.dimacs", "grid4x5.dimacs"])
        self.assertEqual(vcbench.expand_instances(["@" + lst]), got)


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
                points = vcbench.parse_trace(f.read())
            self.assertTrue(points, r)
            self.assertEqual(min(p[2] for p in points), r["size"], r)
        self.vcbench("report", self.out)
        self.assertEqual([r["successes"] for r in self.report_rows()], ["3", "3", "3"])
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
            self.assertEqual(json.load(f)["solver"], os.path.abspath(solver))
        self.assertTrue(self.results()[0]["verified"])


if __name__ == "__main__":
    unittest.main()
