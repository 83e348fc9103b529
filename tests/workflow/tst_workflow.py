#!/usr/bin/python3
"""The Snakemake workflow on a copy of the demo BIDS dataset, against the engine run by hand.

Environment (set by CTest): VARNHOLT_BATCH, VARNHOLT_DEMODATA (executables), VARNHOLT_SOURCE_DIR,
VARNHOLT_WORK (a scratch folder). The steps build on each other and run in their numbered order.
"""
import csv
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

SOURCE = Path(os.environ.get("VARNHOLT_SOURCE_DIR", Path(__file__).resolve().parents[2]))
SNAKEFILE = SOURCE / "workflow" / "Snakefile"
PROFILE = SOURCE / "workflow" / "profiles" / "slurm"
STUB_SLURM = Path(__file__).resolve().parent / "stub-slurm"
SUBJECTS_PER_GROUP = 4
PERMUTATIONS = 200

# Resources the test's configuration declares; the scheduler must be asked for exactly these.
RESOURCES = {"participant": {"threads": 1, "mem_mb": 700, "runtime": 20},
             "group": {"threads": 2, "mem_mb": 900, "runtime": 25}}

# A sidecar's command line necessarily differs between the workflow and a hand run.
COMMAND_LINE = re.compile(
    rb'"CommandLine"\s*:\s*("(?:[^"\\]|\\.)*"|\[(?:[^\]"]|"(?:[^"\\]|\\.)*")*\])')


def tail(text, size=4000):
    return text if len(text) <= size else "...\n" + text[-size:]


def run(cmd, cwd=None, env=None, timeout=600):
    return subprocess.run([str(c) for c in cmd], cwd=cwd, env=env, timeout=timeout,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


def tree(root):
    """Relative path -> bytes (command lines masked) of every file below root."""
    files = {}
    for path in sorted(Path(root).rglob("*")):
        if path.is_file():
            data = path.read_bytes()
            if path.suffix == ".json":
                data = COMMAND_LINE.sub(b'"CommandLine": "..."', data)
            files[str(path.relative_to(root))] = data
    return files


def mtimes(root):
    return {str(p.relative_to(root)): p.stat().st_mtime_ns
            for p in Path(root).rglob("*") if p.is_file()}


def jobs_run(log):
    """(rule, label) of every job snakemake started, from its console output."""
    jobs = []
    for block in re.split(r"\n(?=\[[^\]]+\]\n)", log):
        rule = re.search(r"^(?:local)?rule (\w+):", block, re.M)
        if rule:
            label = re.search(r"wildcards: label=(\w+)", block)
            jobs.append((rule.group(1), label.group(1) if label else None))
    return sorted(set(jobs), key=str)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class SingleNodeSlurm:
    """A Slurm controller, node daemon and munge on this machine, in a scratch folder."""

    def __init__(self, root):
        self.root = Path(root)
        self.procs = []

    @staticmethod
    def missing():
        tools = ["munged", "slurmctld", "slurmd", "sbatch", "scontrol"]
        absent = [t for t in tools if not shutil.which(t, path=os.environ["PATH"] + ":/usr/sbin")]
        if absent:
            return "not installed: " + ", ".join(absent)
        return None

    def daemon(self, cmd, name, env=None):
        # In the foreground, as our children: stopped and reaped by stop(), nothing left behind.
        log = open(self.root / "log" / f"{name}.out", "w")
        self.procs.append(subprocess.Popen([str(c) for c in cmd], env=env, stdout=log,
                                           stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL))
        log.close()

    def start(self):
        r = self.root
        for d in ("munge", "state", "spool", "log"):
            (r / d).mkdir(parents=True, exist_ok=True)
        (r / "munge").chmod(0o700)
        key = r / "munge" / "munge.key"
        key.write_bytes(os.urandom(1024))
        key.chmod(0o400)
        sock = r / "munge" / "munge.socket"
        sbin = lambda name: shutil.which(name, path=os.environ["PATH"] + ":/usr/sbin")
        self.daemon([sbin("munged"), "--foreground", "--force", f"--socket={sock}",
                     f"--key-file={key}", f"--pid-file={r}/munge/munged.pid",
                     f"--log-file={r}/munge/munged.log", f"--seed-file={r}/munge/munged.seed"],
                    "munged")
        deadline = time.time() + 10
        while not sock.exists():
            if time.time() > deadline or self.procs[-1].poll() is not None:
                return f"munged did not start; see {r}/log/munged.out"
            time.sleep(0.1)
        host = socket.gethostname().split(".")[0]
        user = os.environ.get("USER") or run(["id", "-un"]).stdout.strip()
        mem = int(int(Path("/proc/meminfo").read_text().split()[1]) / 1024 * 0.5)
        conf = r / "slurm.conf"
        conf.write_text(f"""ClusterName=varnholt-test
SlurmctldHost={host}(127.0.0.1)
SlurmUser={user}
SlurmdUser={user}
AuthType=auth/munge
AuthInfo=socket={sock}
CredType=cred/munge
SlurmctldPort={free_port()}
SlurmdPort={free_port()}
StateSaveLocation={r}/state
SlurmdSpoolDir={r}/spool
SlurmctldPidFile={r}/slurmctld.pid
SlurmdPidFile={r}/slurmd.pid
SlurmctldLogFile={r}/log/slurmctld.log
SlurmdLogFile={r}/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core_Memory
MpiDefault=none
ReturnToService=2
MinJobAge=3600
NodeName={host} NodeAddr=127.0.0.1 CPUs={os.cpu_count()} RealMemory={mem} State=UNKNOWN
PartitionName=test Nodes={host} Default=YES MaxTime=INFINITE State=UP
""")
        self.env = dict(os.environ, SLURM_CONF=str(conf))
        self.daemon([sbin("slurmctld"), "-D", "-f", conf], "slurmctld", self.env)
        self.daemon([sbin("slurmd"), "-D", "-f", conf], "slurmd", self.env)
        deadline = time.time() + 30
        state = ""
        while time.time() < deadline:
            if any(p.poll() is not None for p in self.procs):
                return f"a daemon ended early; see {r}/log"
            state = run(["sinfo", "-h", "-o", "%T"], env=self.env).stdout.strip()
            if state == "idle":
                return None
            time.sleep(0.5)
        return f"the node did not become idle (state {state!r}); see {r}/log"

    def stop(self):
        for proc in reversed(self.procs):
            proc.terminate()
            try:
                proc.wait(timeout=20)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()


class WorkflowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for var in ("VARNHOLT_BATCH", "VARNHOLT_DEMODATA"):
            if not os.environ.get(var):
                raise unittest.SkipTest(f"{var} not set")
        cls.engine = os.environ["VARNHOLT_BATCH"]
        work = Path(os.environ.get("VARNHOLT_WORK") or tempfile.mkdtemp(prefix="varnholt-wf-"))
        shutil.rmtree(work, ignore_errors=True)
        work.mkdir(parents=True)
        cls.work = work

        generated = run([os.environ["VARNHOLT_DEMODATA"], "--bids", work / "demo"])
        assert generated.returncode == 0, generated.stdout
        cls.bids = work / "bids"
        cls.subjects = cls.copy_subset(work / "demo" / "bids", cls.bids)
        atlas_dir = work / "demo" / "atlas"
        images = sorted(p for p in atlas_dir.iterdir() if re.search(r"\.nii(\.gz)?$", p.name))
        tables = sorted(atlas_dir.glob("*.tsv"))
        assert len(images) == 1 and len(tables) == 1, f"atlas folder: {list(atlas_dir.iterdir())}"
        cls.participant_options = ["--atlas", images[0], "--atlas-labels", tables[0],
                                   "--by", "run", "--by", "condition", "--graph-measures"]
        cls.group_options = ["--group-column", "group", "--meas", "PearsonCorrelation",
                             "--scope", "run", "--permutations", PERMUTATIONS, "--seed", 7]
        cls.config = {
            "bids_dir": str(cls.bids), "engine": cls.engine,
            "participant": {"atlas": str(images[0]), "atlas_labels": str(tables[0]),
                            "by": ["run", "condition"], "graph_measures": True},
            "group": {"group_column": "group", "meas": "PearsonCorrelation", "scope": "run",
                      "permutations": PERMUTATIONS, "seed": 7},
            "resources": RESOURCES,
        }

        # The engine by hand: every subject in one call, then the group level.
        cls.hand = work / "hand"
        for level, options in (("participant", cls.participant_options),
                               ("group", cls.group_options)):
            done = run([cls.engine, cls.bids, cls.hand, level] + options)
            assert done.returncode == 0, f"engine {level} by hand:\n{done.stdout}"
        cls.expected = tree(cls.hand)

    @classmethod
    def copy_subset(cls, source, target):
        """The first subjects of each group, with a participants.tsv of just them."""
        with open(source / "participants.tsv", newline="") as f:
            rows = list(csv.DictReader(f, delimiter="\t"))
        chosen = {}
        for row in rows:
            chosen.setdefault(row["group"], [])
            if len(chosen[row["group"]]) < SUBJECTS_PER_GROUP:
                chosen[row["group"]].append(row["participant_id"])
        keep = {pid for ids in chosen.values() for pid in ids}
        target.mkdir()
        for entry in source.iterdir():
            if entry.is_dir() and entry.name.startswith("sub-"):
                if entry.name in keep:
                    shutil.copytree(entry, target / entry.name)
            elif entry.is_file() and entry.name != "participants.tsv":
                shutil.copy2(entry, target / entry.name)
        lines = (source / "participants.tsv").read_text().splitlines()
        header = lines[0].split("\t").index("participant_id")
        kept = [lines[0]] + [l for l in lines[1:] if l.split("\t")[header] in keep]
        (target / "participants.tsv").write_text("\n".join(kept) + "\n")
        return sorted(pid[len("sub-"):] for pid in keep)

    def snakemake(self, workdir, config=None, extra=(), env=None):
        workdir = Path(workdir)
        workdir.mkdir(parents=True, exist_ok=True)
        cfg = dict(self.config, output_dir=str(workdir / "out"), log_dir=str(workdir / "logs"))
        cfg.update(config or {})
        # JSON is YAML: no YAML writer needed.
        (workdir / "config.yaml").write_text(json.dumps(cfg, indent=1))
        cmd = ["snakemake", "-s", SNAKEFILE, "--directory", workdir,
               "--configfile", workdir / "config.yaml", "--nocolor"] + list(extra)
        return run(cmd, cwd=workdir, env=env)

    def local(self, workdir, config=None):
        return self.snakemake(workdir, config, ["--cores", "2", "--keep-going",
                                                "--show-failed-logs", "-p"])

    def assertFound(self, pattern, text):
        self.assertTrue(re.search(pattern, text), f"{pattern!r} not in:\n{tail(text)}")

    def assertSameAsHand(self, out):
        got = tree(out)
        # Snakemake marks when a declared output folder was finished with a hidden file.
        stamps = [p for p in got if Path(p).name == ".snakemake_timestamp"]
        self.assertEqual(sorted(str(Path(p).parent) for p in stamps),
                         sorted(["group"] + [f"sub-{s}" for s in self.subjects]))
        for p in stamps:
            del got[p]
        self.assertEqual(sorted(got), sorted(self.expected), "different sets of files")
        differing = [p for p in got if got[p] != self.expected[p]]
        self.assertEqual(differing, [], "files that differ from the hand run")

    # -- local cores ---------------------------------------------------------------------

    def test_1_outputs_equal_engine_by_hand(self):
        self.assertGreaterEqual(len(self.expected), 2 * len(self.subjects))
        done = self.local(self.work / "local")
        self.assertEqual(done.returncode, 0, tail(done.stdout))
        ran = jobs_run(done.stdout)
        self.assertEqual(ran, sorted([("all", None), ("group", None)] +
                                     [("participant", s) for s in self.subjects], key=str))
        self.assertSameAsHand(self.work / "local" / "out")

    def test_2_second_run_does_nothing(self):
        out = self.work / "local" / "out"
        before = mtimes(out)
        done = self.local(self.work / "local")
        self.assertEqual(done.returncode, 0, tail(done.stdout))
        self.assertIn("Nothing to be done", done.stdout)
        self.assertEqual(jobs_run(done.stdout), [])
        self.assertEqual(mtimes(out), before)

    def test_3_stale_subject_and_group_are_redone(self):
        out = self.work / "local" / "out"

        def delete_folder(label):
            shutil.rmtree(out / f"sub-{label}")

        def rewrite_bold(label):
            # Same bytes, written again (as a preprocessing rerun would): newer than the results.
            bold = sorted((self.bids / f"sub-{label}").rglob("*_bold.nii*"))[0]
            # Snakemake compares files under 100 kB by content, larger ones by time.
            self.assertGreater(bold.stat().st_size, 100_000)
            time.sleep(0.05)
            bold.write_bytes(bold.read_bytes())

        for how, victim in ((delete_folder, self.subjects[1]), (rewrite_bold, self.subjects[2])):
            with self.subTest(how.__name__):
                before = mtimes(out)
                how(victim)
                done = self.local(self.work / "local")
                self.assertEqual(done.returncode, 0, tail(done.stdout))
                self.assertEqual(jobs_run(done.stdout),
                                 sorted([("all", None), ("group", None), ("participant", victim)],
                                        key=str))
                after = mtimes(out)
                untouched = {p: t for p, t in before.items()
                             if not p.startswith((f"sub-{victim}/", "group/",
                                                  "dataset_description"))}
                self.assertEqual({p: after.get(p) for p in untouched}, untouched,
                                 "files of other subjects were rewritten")
                self.assertSameAsHand(out)

    def test_4_corrupt_file_stops_only_its_subject(self):
        bad = self.work / "bids-corrupt"
        shutil.copytree(self.bids, bad)
        # One BOLD file cut in half, another with its header overwritten.
        planted = {}
        for label, damage in zip(self.subjects[:2], ("truncate", "scramble")):
            bold = sorted((bad / f"sub-{label}").rglob("*_bold.nii*"))[0]
            data = bold.read_bytes()
            bold.write_bytes(data[: len(data) // 2] if damage == "truncate"
                             else b"\x7f" * 400 + data[400:])
            planted[label] = bold.name
        done = self.local(self.work / "corrupt", {"bids_dir": str(bad)})
        self.assertNotEqual(done.returncode, 0, tail(done.stdout))
        out = self.work / "corrupt" / "out"
        for label in self.subjects:
            self.assertEqual((out / f"sub-{label}").is_dir(), label not in planted,
                             f"sub-{label}:\n{tail(done.stdout)}")
        self.assertFalse((out / "group").exists(), "group level ran without every subject")
        for label, name in planted.items():
            self.assertFound(rf"Error in rule participant:\n(?:    .*\n)*?    output: \S*/sub-{label}\n",
                             done.stdout)
            # The summary names the subject with the engine's message about its file.
            self.assertFound(rf"sub-{label}: .*{re.escape(name)}", done.stdout)
        for label in self.subjects:
            if label not in planted:
                good = tree(out / f"sub-{label}")
                good.pop(".snakemake_timestamp")
                self.assertEqual(good, {p[len(f"sub-{label}/"):]: d
                                        for p, d in self.expected.items()
                                        if p.startswith(f"sub-{label}/")})

    def test_4b_chosen_subjects_are_compared_among_themselves(self):
        # Two subjects of each group: the group level must not look for the others.
        with open(self.bids / "participants.tsv", newline="") as f:
            rows = list(csv.DictReader(f, delimiter="\t"))
        chosen = []
        for group in sorted({r["group"] for r in rows}):
            chosen += [r["participant_id"][4:] for r in rows if r["group"] == group][:2]
        done = self.local(self.work / "chosen", {"participant_label": chosen})
        self.assertEqual(done.returncode, 0, tail(done.stdout))
        out = self.work / "chosen" / "out"
        self.assertEqual(sorted(p.name for p in out.glob("sub-*")),
                         sorted(f"sub-{c}" for c in chosen))
        distances = sorted((out / "group").glob("*_distances.tsv"))
        self.assertEqual(len(distances), 1, list((out / "group").iterdir()))
        header = distances[0].read_text().splitlines()[0].split("\t")
        self.assertEqual(sorted(h for h in header if h.startswith("sub-")),
                         sorted(f"sub-{c}" for c in chosen))

    # -- cluster profile -----------------------------------------------------------------

    def run_profile(self, name, env):
        """Runs the workflow through the Slurm profile with `env`; returns sbatch's calls."""
        bindir = self.work / f"{name}-bin"
        bindir.mkdir()
        record = self.work / f"{name}-sbatch.jsonl"
        real = shutil.which("sbatch", path=env["PATH"])
        wrapper = bindir / "sbatch"
        wrapper.write_text(f"""#!/usr/bin/python3
import json, os, sys
with open({str(record)!r}, "a") as f:
    f.write(json.dumps(sys.argv[1:]) + "\\n")
os.execv({real!r}, [{real!r}] + sys.argv[1:])
""")
        wrapper.chmod(0o755)
        # CI=true makes snakemake poll its cluster jobs every second instead of every ten.
        env = dict(env, PATH=f"{bindir}:{env['PATH']}", CI="true",
                   VARNHOLT_SLURM_LOG_DIR=str(self.work / name / "logs" / "slurm"))
        started = time.time()
        done = self.snakemake(self.work / name, extra=[
            "--profile", PROFILE, "--jobs", "4", "--max-status-checks-per-second", "10",
            "--latency-wait", "5"], env=env)
        print(f"\n{name}: workflow through the Slurm profile took {time.time() - started:.1f} s",
              file=sys.stderr)
        self.assertEqual(done.returncode, 0, tail(done.stdout))
        self.assertSameAsHand(self.work / name / "out")
        calls = [json.loads(l) for l in record.read_text().splitlines()]
        for call in calls:
            opts = dict(a[2:].split("=", 1) for a in call if a.startswith("--") and "=" in a)
            rule = "group" if opts["job-name"] == "varnholt-group" else "participant"
            declared = RESOURCES[rule]
            self.assertEqual((opts["cpus-per-task"], opts["mem"], opts["time"]),
                             (str(declared["threads"]), str(declared["mem_mb"]),
                              str(declared["runtime"])), call)
        names = sorted(dict(a[2:].split("=", 1) for a in c if a.startswith("--job-name"))
                       ["job-name"] for c in calls)
        self.assertEqual(names, sorted(["varnholt-group"] +
                                       [f"varnholt-participant-{s}" for s in self.subjects]))
        return calls

    def test_5_slurm_profile_with_stub_sbatch(self):
        env = dict(os.environ, PATH=f"{STUB_SLURM}:{os.environ['PATH']}",
                   STUB_SLURM_DIR=str(self.work / "stub-state"))
        self.run_profile("stub-slurm", env)

    def test_6_slurm_profile_on_single_node_cluster(self):
        why = SingleNodeSlurm.missing()
        if why:
            self.skipTest(f"no single-node Slurm here ({why})")
        cluster = SingleNodeSlurm(self.work / "slurm-cluster")
        try:
            started = time.time()
            why = cluster.start()
            if why:
                self.skipTest(f"single-node Slurm did not start: {why}")
            print(f"\nreal-slurm: controller, node and munge up in {time.time() - started:.1f} s",
                  file=sys.stderr)
            calls = self.run_profile("real-slurm", cluster.env)
            # The controller's view of the jobs: the resources it actually granted.
            jobs = run(["scontrol", "show", "job", "-o"], env=cluster.env).stdout.splitlines()
            granted = {}
            run_seconds = []
            for line in jobs:
                f = dict(x.split("=", 1) for x in line.split() if "=" in x)
                granted[f["JobName"]] = (f["NumCPUs"], f.get("MinMemoryNode"), f["JobState"])
                h, m, sec = (int(x) for x in f["RunTime"].split("-")[-1].split(":"))
                run_seconds.append(3600 * h + 60 * m + sec)
            print(f"real-slurm: run time per job {sorted(run_seconds)} s", file=sys.stderr)
            self.assertEqual(len(granted), len(calls))
            for name, (cpus, mem, state) in granted.items():
                declared = RESOURCES["group" if name == "varnholt-group" else "participant"]
                self.assertEqual((cpus, mem, state), (str(declared["threads"]),
                                                      f"{declared['mem_mb']}M", "COMPLETED"))
        finally:
            cluster.stop()


if __name__ == "__main__":
    unittest.main(verbosity=2)
