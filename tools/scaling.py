#!/usr/bin/python3
"""Measures what one subject costs the engine and what that means for a large study.

  tools/scaling.py --engine build/batch/varnholt-batch --bids DIR --atlas A --atlas-labels L
                   [--subjects N] [--study 1000] [--work out/scaling]
  tools/scaling.py --make-typical DIR [--subjects 3]   writes a dataset of full-size runs

Each subject is run alone (`participant --participant-label L --threads 1`), timed, and its
peak resident memory read from the kernel (wait4). The group level is then timed on a study
of --study subjects made by copying the measured subjects' outputs under new labels. The
table for 1, 8 and 64 cores is computed from these figures; docs/scaling.md states the
assumptions.
"""
import argparse
import json
import math
import os
import re
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path


def timed(cmd):
    """(wall seconds, CPU seconds, peak RSS in MiB) of one command and the processes it
    waited for, run to completion; raises on failure."""
    start = time.perf_counter()
    proc = subprocess.Popen([str(c) for c in cmd], stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    seconds = time.perf_counter() - start
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        raise SystemExit(f"{' '.join(map(str, cmd))} failed ({proc.returncode}):\n{err}")
    return seconds, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0


def subjects_of(bids):
    return sorted(d.name[4:] for d in Path(bids).glob("sub-*")
                  if any(d.rglob("*_bold.nii")) or any(d.rglob("*_bold.nii.gz")))


def bold_bytes(bids, label):
    return sum(f.stat().st_size for p in ("*_bold.nii", "*_bold.nii.gz")
               for f in (Path(bids) / f"sub-{label}").rglob(p))


def measure_participants(args, out):
    labels = subjects_of(args.bids)[: args.subjects]
    rows = []
    for label in labels:
        seconds, cpu, mib = timed([args.engine, args.bids, out, "participant", "--participant-label",
                              label, "--atlas", args.atlas, "--atlas-labels", args.atlas_labels,
                              "--threads", "1"] + args.engine_option)
        rows.append({"label": label, "seconds": seconds, "cpu_seconds": cpu, "peak_mib": mib,
                     "bold_mb": bold_bytes(args.bids, label) / 1e6})
        print(f"sub-{label}: {seconds:.3f} s wall, {cpu:.3f} s CPU, {mib:.0f} MiB peak, "
              f"{rows[-1]['bold_mb']:.1f} MB of BOLD", file=sys.stderr)
    return rows


def relabel_study(out, measured, study, work):
    """A study of `study` subjects: the measured subjects' outputs copied under new labels."""
    big = work / "study"
    shutil.rmtree(big, ignore_errors=True)
    (big / "out").mkdir(parents=True)
    (big / "bids").mkdir()
    shutil.copy2(out / "dataset_description.json", big / "out")
    lines = ["participant_id\tgroup"]
    for i in range(study):
        source = measured[i % len(measured)]
        label = f"s{i:04d}"
        for f in (out / f"sub-{source}").rglob("*"):
            if f.is_file():
                rel = str(f.relative_to(out / f"sub-{source}")).replace(f"sub-{source}",
                                                                        f"sub-{label}")
                target = big / "out" / f"sub-{label}" / rel
                target.parent.mkdir(parents=True, exist_ok=True)
                target.write_bytes(f.read_bytes().replace(f"sub-{source}".encode(),
                                                          f"sub-{label}".encode()))
        lines.append(f"sub-{label}\t{'patient' if i % 2 else 'control'}")
    (big / "bids" / "participants.tsv").write_text("\n".join(lines) + "\n")
    (big / "bids" / "dataset_description.json").write_text(
        json.dumps({"Name": "scaling study", "BIDSVersion": "1.9.0"}))
    return big


def measure_group(args, big, threads):
    shutil.rmtree(big / "out" / "group", ignore_errors=True)
    return timed([args.engine, big / "bids", big / "out", "group", "--group-column", "group",
                  "--meas", "PearsonCorrelation", "--scope", "run", "--permutations",
                  args.permutations, "--seed", "1", "--threads", threads])


def table(per_subject, overhead, group_s, study):
    lines = ["| cores | subjects at once | participant level | group level | total | CPU hours |",
             "|---|---|---|---|---|---|"]
    for cores in (1, 8, 64):
        waves = math.ceil(study / cores)
        participant = waves * (per_subject + overhead)
        total = participant + group_s
        cpu_h = study * (per_subject + overhead) / 3600
        lines.append(f"| {cores} | {min(cores, study)} | {hms(participant)} | {hms(group_s)} | "
                     f"{hms(total)} | {cpu_h:.2f} |")
    return "\n".join(lines)


def hms(seconds):
    if seconds < 120:
        return f"{seconds:.0f} s"
    if seconds < 7200:
        return f"{seconds / 60:.1f} min"
    return f"{seconds / 3600:.1f} h"


def make_typical(root, subjects):
    """Full-size runs: 91x109x91 voxels of 2 mm, 200 volumes, float32 .nii.gz, 100 regions."""
    import nibabel as nib
    import numpy as np

    rng = np.random.default_rng(1)
    root = Path(root)
    shape = (91, 109, 91)
    affine = np.array([[-2, 0, 0, 90], [0, 2, 0, -126], [0, 0, 2, -72], [0, 0, 0, 1]], float)
    labels = np.zeros(shape, np.int16)
    # 100 regions: boxes on a 5 x 5 x 4 lattice inside the volume.
    edges = [np.linspace(8, n - 8, k + 1).astype(int) for n, k in zip(shape, (5, 5, 4))]
    index = 0
    for a in range(5):
        for b in range(5):
            for c in range(4):
                index += 1
                labels[edges[0][a]:edges[0][a + 1], edges[1][b]:edges[1][b + 1],
                       edges[2][c]:edges[2][c + 1]] = index
    (root / "atlas").mkdir(parents=True, exist_ok=True)
    nib.save(nib.Nifti1Image(labels, affine), root / "atlas" / "atlas-typical_dseg.nii.gz")
    (root / "atlas" / "atlas-typical_dseg.tsv").write_text(
        "index\tname\n" + "".join(f"{i}\tregion{i:03d}\n" for i in range(1, 101)))
    bids = root / "bids"
    bids.mkdir(parents=True, exist_ok=True)
    (bids / "dataset_description.json").write_text(
        json.dumps({"Name": "full-size runs", "BIDSVersion": "1.9.0"}))
    (bids / "task-rest_bold.json").write_text(json.dumps({"RepetitionTime": 2.0}))
    rows = ["participant_id\tgroup"]
    for s in range(1, subjects + 1):
        func = bids / f"sub-{s:02d}" / "func"
        func.mkdir(parents=True, exist_ok=True)
        signals = rng.standard_normal((101, 200)).astype(np.float32)
        data = signals[labels] + 0.5 * rng.standard_normal(shape + (200,), dtype=np.float32)
        img = nib.Nifti1Image(data, affine)
        img.header.set_xyzt_units("mm", "sec")
        img.header["pixdim"][4] = 2.0
        nib.save(img, func / f"sub-{s:02d}_task-rest_bold.nii.gz")
        rows.append(f"sub-{s:02d}\t{'patient' if s % 2 else 'control'}")
        print(f"wrote sub-{s:02d}", file=sys.stderr)
    (bids / "participants.tsv").write_text("\n".join(rows) + "\n")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--engine")
    ap.add_argument("--bids")
    ap.add_argument("--atlas")
    ap.add_argument("--atlas-labels")
    ap.add_argument("--engine-option", action="append", default=[],
                    help="further participant-level option, e.g. --engine-option=--graph-measures")
    ap.add_argument("--subjects", type=int, default=8)
    ap.add_argument("--study", type=int, default=1000)
    ap.add_argument("--permutations", type=int, default=5000)
    ap.add_argument("--overhead", type=float, default=None,
                    help="seconds the scheduler adds per job (default: measured locally)")
    ap.add_argument("--work", default="out/scaling")
    ap.add_argument("--skip-group", action="store_true", help="measure the participant level only")
    ap.add_argument("--make-typical", metavar="DIR")
    args = ap.parse_args()
    if args.make_typical:
        make_typical(args.make_typical, args.subjects)
        return
    if not all((args.engine, args.bids, args.atlas, args.atlas_labels)):
        ap.error("--engine, --bids, --atlas and --atlas-labels are needed")

    work = Path(args.work).resolve()
    out = work / "participant"
    shutil.rmtree(out, ignore_errors=True)
    rows = measure_participants(args, out)
    seconds = [r["seconds"] for r in rows]
    cpu = [r["cpu_seconds"] for r in rows]
    peaks = [r["peak_mib"] for r in rows]
    # The table counts CPU time: a cluster job has its cores to itself, while wall time on
    # a shared machine also holds the time other processes had the cores.
    per_subject = statistics.median(cpu)

    # What running a job through snakemake costs beyond the engine itself: one local
    # workflow job per subject on one core, against the same engine calls made directly.
    overhead = args.overhead
    if overhead is None:
        wf = work / "workflow"
        shutil.rmtree(wf, ignore_errors=True)
        wf.mkdir(parents=True)
        labels = [r["label"] for r in rows]
        (wf / "config.yaml").write_text(json.dumps({
            "bids_dir": str(Path(args.bids).resolve()), "output_dir": str(wf / "out"),
            "engine": str(Path(args.engine).resolve()), "participant_label": labels,
            "participant": {"atlas": str(Path(args.atlas).resolve()),
                            "atlas_labels": str(Path(args.atlas_labels).resolve())},
            "group": {"enabled": False}}))
        snakefile = Path(__file__).resolve().parents[1] / "workflow" / "Snakefile"
        _, wf_cpu, _ = timed(["snakemake", "-s", snakefile, "--directory", wf, "--configfile",
                         wf / "config.yaml", "--cores", "1", "--quiet"])
        overhead = max(0.0, (wf_cpu - sum(cpu)) / len(rows))

    group = {"1": (0.0, 0.0, 0.0), "2": (0.0, 0.0, 0.0)}
    if not args.skip_group:
        big = relabel_study(out, [r["label"] for r in rows], args.study, work)
        group = {t: measure_group(args, big, t) for t in ("1", "2")}

    report = {
        "subjects_measured": len(rows),
        "bold_mb_per_subject": statistics.median(r["bold_mb"] for r in rows),
        "participant_wall_seconds_median": statistics.median(seconds),
        "participant_wall_seconds_max": max(seconds),
        "participant_cpu_seconds_median": per_subject,
        "participant_cpu_seconds_max": max(cpu),
        "participant_peak_mib_median": statistics.median(peaks),
        "participant_peak_mib_max": max(peaks),
        "workflow_overhead_seconds_per_job": overhead,
        "study": args.study,
        "permutations": args.permutations,
        "group_wall_seconds_threads1": group["1"][0],
        "group_wall_seconds_threads2": group["2"][0],
        "group_cpu_seconds_threads1": group["1"][1],
        "group_peak_mib": max(group["1"][2], group["2"][2]),
    }
    print(json.dumps(report, indent=1))
    print()
    print(table(per_subject, overhead, group["1"][1], args.study))


if __name__ == "__main__":
    main()
