#!/usr/bin/env python3
"""Submits one workflow job script to Slurm and prints the job id.

Called by snakemake as `slurm-submit.py JOBSCRIPT`. The job's threads, mem_mb and runtime
(minutes) come from the properties snakemake writes into the script; partition, account and
further options from VARNHOLT_SLURM_PARTITION, VARNHOLT_SLURM_ACCOUNT, VARNHOLT_SBATCH_ARGS.
"""
import json
import os
import shlex
import subprocess
import sys

PROPERTIES = "# properties = "


def job_properties(jobscript):
    with open(jobscript, encoding="utf-8") as f:
        for line in f:
            if line.startswith(PROPERTIES):
                return json.loads(line[len(PROPERTIES):])
    raise SystemExit(f"slurm-submit: no job properties in {jobscript}")


def job_name(props):
    name = props.get("rule") or props.get("groupid") or "job"
    wildcards = props.get("wildcards") or {}
    parts = [str(v) for v in wildcards.values()]
    return "-".join(["varnholt", name] + parts)


def sbatch_command(props, jobscript, env):
    resources = props.get("resources") or {}
    log_dir = env.get("VARNHOLT_SLURM_LOG_DIR", os.path.join("logs", "slurm"))
    name = job_name(props)
    cmd = ["sbatch", "--parsable", f"--job-name={name}",
           f"--cpus-per-task={props.get('threads', 1)}",
           f"--output={os.path.join(log_dir, name + '-%j.out')}"]
    if resources.get("mem_mb"):
        cmd.append(f"--mem={resources['mem_mb']}")
    if resources.get("runtime"):
        cmd.append(f"--time={resources['runtime']}")
    for key, option in (("PARTITION", "--partition"), ("ACCOUNT", "--account")):
        value = resources.get("slurm_" + key.lower()) or env.get("VARNHOLT_SLURM_" + key)
        if value:
            cmd.append(f"{option}={value}")
    cmd += shlex.split(env.get("VARNHOLT_SBATCH_ARGS", ""))
    cmd.append(jobscript)
    return cmd, log_dir


def main():
    if len(sys.argv) != 2:
        raise SystemExit("usage: slurm-submit.py JOBSCRIPT")
    jobscript = sys.argv[1]
    cmd, log_dir = sbatch_command(job_properties(jobscript), jobscript, os.environ)
    # Slurm does not create the folder of a job's output file; the job would fail silently.
    os.makedirs(log_dir, exist_ok=True)
    result = subprocess.run(cmd, stdout=subprocess.PIPE, text=True)
    if result.returncode != 0:
        raise SystemExit(f"slurm-submit: sbatch exited with {result.returncode}")
    # --parsable prints "jobid" or "jobid;cluster"; the status script takes the id.
    print(result.stdout.strip().split(";")[0])


if __name__ == "__main__":
    main()
