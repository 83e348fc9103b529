#!/usr/bin/env python3
"""Tells snakemake whether a Slurm job is "running", has ended in "success" or "failed".

Asks accounting (sacct) first and the controller (scontrol) when accounting is not kept, as
on small installations. A scheduler that does not answer is reported as "running", so a busy
controller does not fail jobs that are still fine; snakemake asks again.
"""
import subprocess
import sys
import time

RUNNING = {"PENDING", "CONFIGURING", "RUNNING", "COMPLETING", "SUSPENDED", "REQUEUED",
           "REQUEUE_FED", "REQUEUE_HOLD", "RESIZING", "SIGNALING", "STAGE_OUT", "PREEMPTED"}


def ask(cmd):
    """(stdout, stderr) of the command, or None when it cannot be run or times out."""
    try:
        result = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                text=True, timeout=30)
    except (OSError, subprocess.TimeoutExpired):
        return None
    return result.stdout if result.returncode == 0 else "", result.stderr


def state_from_sacct(jobid):
    answer = ask(["sacct", "-j", jobid, "-X", "-n", "-P", "-o", "State"])
    words = answer[0].split() if answer else []
    return words[0] if words else None


def state_from_scontrol(jobid):
    answer = ask(["scontrol", "show", "job", "-o", jobid])
    if answer is None:
        return None
    out, err = answer
    for field in out.split():
        if field.startswith("JobState="):
            return field[len("JobState="):]
    # Without accounting the controller forgets a job some minutes after it ended; a job
    # it no longer knows cannot be shown to have succeeded.
    if "Invalid job id" in err:
        print(f"slurm-status: Slurm no longer knows job {jobid}", file=sys.stderr)
        return "UNKNOWN"
    return None


def status(state):
    if state is None:
        return None
    state = state.rstrip("+")  # "CANCELLED+" in accounting
    if state == "COMPLETED":
        return "success"
    return "running" if state in RUNNING else "failed"


def main():
    if len(sys.argv) != 2:
        raise SystemExit("usage: slurm-status.py JOBID")
    jobid = sys.argv[1]
    for attempt in range(3):
        answer = status(state_from_sacct(jobid) or state_from_scontrol(jobid))
        if answer:
            print(answer)
            return
        time.sleep(1 + attempt)
    print("running")


if __name__ == "__main__":
    main()
