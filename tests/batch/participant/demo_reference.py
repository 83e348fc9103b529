#!/usr/bin/python3
"""Reference values for runs of the demo BIDS dataset (varnholt-demodata --bids), computed
with nibabel, numpy and scikit-learn, in the format of make_fixture.py's reference.json.

usage: demo_reference.py DEMO_DIR OUT_JSON SUBJECT...
"""
import glob
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from bidsreference import run_reference  # noqa: E402

demo, out_json, subjects = sys.argv[1], sys.argv[2], sys.argv[3:]
bids = os.path.join(demo, "bids")
atlas = os.path.join(demo, "atlas", "atlas-demo_dseg.nii.gz")
with open(os.path.join(demo, "atlas", "atlas-demo_dseg.tsv")) as f:
    rows = [line.rstrip("\n").split("\t") for line in f][1:]
regions = [(int(i), n) for i, n in rows if int(i) != 0]
confound_columns = ["trans_x", "rot_z", "framewise_displacement"]

reference = {"names": [n for _, n in regions], "good": {}, "confounds": confound_columns}
for sub in subjects:
    folder = f"sub-{sub}/func"
    bold = sorted(glob.glob(os.path.join(bids, folder, f"sub-{sub}_*_bold.nii*")))[0]
    stem = os.path.basename(bold).split("_bold")[0]
    sidecars = [os.path.join(bids, "task-objects_bold.json"), os.path.join(bids, folder, f"{stem}_bold.json")]
    tr = None
    for s in sidecars:
        if os.path.exists(s):
            tr = json.load(open(s)).get("RepetitionTime", tr)
    confounds = (os.path.join(bids, folder, f"{stem}_desc-confounds_timeseries.tsv"), confound_columns)
    reference["good"][sub] = run_reference(bold, folder, stem, tr, atlas, [i for i, _ in regions],
                                           os.path.join(bids, folder, f"{stem}_events.tsv"), confounds)

with open(out_json, "w") as f:
    json.dump(reference, f)
