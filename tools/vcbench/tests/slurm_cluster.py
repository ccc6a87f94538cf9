"""A one-node Slurm cluster for the tests: munged, slurmctld and slurmd of
Debian's packages (munge, slurmctld, slurmd, slurm-client), started in a
temporary folder with a key, ports and state of their own, stopped after.

start() returns the cluster, or raises Unavailable saying why not (not root,
packages missing, daemons that do not come up), so that the tests can skip.
"""
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time

PROGRAMS = ("munged", "slurmctld", "slurmd", "sbatch", "squeue", "scancel", "sinfo")


class Unavailable(Exception):
    pass


def _free_ports(n):
    socks, ports = [], []
    for _ in range(n):
        s = socket.socket()
        s.bind(("127.0.0.1", 0))
        socks.append(s)
        ports.append(s.getsockname()[1])
    for s in socks:
        s.close()
    return ports


def _find(name):
    return shutil.which(name) or next(
        (p for p in (f"/usr/sbin/{name}", f"/usr/bin/{name}") if os.access(p, os.X_OK)), None)


class Cluster:
    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="vcbench-slurm-")
        os.chmod(self.dir, 0o700)
        self.conf = os.path.join(self.dir, "slurm.conf")
        self.env = dict(os.environ, SLURM_CONF=self.conf)
        self.pidfiles = []
        self.exe = {p: _find(p) for p in PROGRAMS}

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def start(self):
        for sub in ("state", "spool", "log"):
            os.mkdir(self.path(sub))
        with open(self.path("munge.key"), "wb") as f:
            f.write(os.urandom(1024))
        os.chmod(self.path("munge.key"), 0o400)
        self._daemon("munged", ["--force", "--socket", self.path("munge.sock"),
                                "--key-file", self.path("munge.key"),
                                "--pid-file", self.path("munged.pid"),
                                "--log-file", self.path("log", "munged.log"),
                                "--seed-file", self.path("munged.seed")], "munged.pid")
        host = socket.gethostname()
        ctld, slurmd = _free_ports(2)
        with open(self.conf, "w") as f:
            f.write(f"""ClusterName=vcbenchtest
SlurmctldHost={host}(127.0.0.1)
SlurmctldPort={ctld}
SlurmdPort={slurmd}
AuthType=auth/munge
AuthInfo=socket={self.path('munge.sock')}
CredType=cred/munge
SlurmUser=root
SlurmdUser=root
StateSaveLocation={self.path('state')}
SlurmdSpoolDir={self.path('spool')}
SlurmctldPidFile={self.path('slurmctld.pid')}
SlurmdPidFile={self.path('slurmd.pid')}
SlurmctldLogFile={self.path('log', 'slurmctld.log')}
SlurmdLogFile={self.path('log', 'slurmd.log')}
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SwitchType=switch/none
MpiDefault=none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
SchedulerType=sched/builtin
ReturnToService=2
KillWait=2
MinJobAge=1
NodeName={host} NodeAddr=127.0.0.1 CPUs=4 RealMemory=1000 State=UNKNOWN
PartitionName=test Nodes=ALL Default=YES MaxTime=INFINITE State=UP
""")
        self._daemon("slurmctld", ["-f", self.conf], "slurmctld.pid")
        self._daemon("slurmd", ["-f", self.conf], "slurmd.pid")
        end = time.monotonic() + 30
        while time.monotonic() < end:
            p = subprocess.run([self.exe["sinfo"], "-h", "-o", "%T"], env=self.env,
                               capture_output=True, text=True)
            if p.returncode == 0 and p.stdout.strip() in ("idle", "mixed", "allocated"):
                return self
            time.sleep(0.2)
        raise Unavailable("the Slurm daemons did not come up in 30 s: " + self.log_tail())

    def _daemon(self, name, args, pidfile):
        p = subprocess.run([self.exe[name], *args], env=self.env, capture_output=True,
                           text=True, stdin=subprocess.DEVNULL, timeout=30)
        self.pidfiles.append(self.path(pidfile))
        if p.returncode != 0:
            raise Unavailable(f"{name} did not start: {(p.stderr or p.stdout).strip()[-300:]}")
        end = time.monotonic() + 10
        while not os.path.exists(self.path(pidfile)) and time.monotonic() < end:
            time.sleep(0.05)

    def log_tail(self):
        text = []
        for name in ("slurmctld.log", "slurmd.log", "munged.log"):
            try:
                with open(self.path("log", name)) as f:
                    text.append(name + ": " + " / ".join(f.read().splitlines()[-3:]))
            except OSError:
                pass
        return "; ".join(text)

    def jobs(self, job_id):
        p = subprocess.run([self.exe["squeue"], "-h", "-j", str(job_id), "-o", "%i %T"],
                           env=self.env, capture_output=True, text=True)
        return p.stdout.split("\n") if p.returncode == 0 and p.stdout.strip() else []

    def wait_done(self, job_id, timeout=120):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if not self.jobs(job_id):
                return
            time.sleep(0.2)
        raise AssertionError(f"Slurm job {job_id} still queued after {timeout} s: "
                             + self.log_tail())

    def cancel(self, job_id):
        subprocess.run([self.exe["scancel"], str(job_id)], env=self.env, check=True)

    def stop(self):
        for pidfile in reversed(self.pidfiles):
            try:
                with open(pidfile) as f:
                    pid = int(f.read().strip())
                os.kill(pid, signal.SIGTERM)
            except (OSError, ValueError):
                continue
            end = time.monotonic() + 10
            while time.monotonic() < end and _running(pid):
                time.sleep(0.05)
            if not _running(pid):
                continue
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        shutil.rmtree(self.dir, ignore_errors=True)


def _running(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def start():
    if os.geteuid() != 0:
        raise Unavailable("starting slurmd needs root")
    missing = [p for p in PROGRAMS if not _find(p)]
    if missing:
        raise Unavailable("Slurm is not installed (missing " + ", ".join(missing) +
                          "; Debian packages slurmctld slurmd slurm-client munge)")
    cluster = Cluster()
    try:
        return cluster.start()
    except BaseException:
        cluster.stop()
        raise
