#!/usr/bin/python3
"""Writes a small BIDS dataset with good and broken runs, a label atlas on another grid,
and reference.json: region means and estimates computed independently with nibabel,
numpy and scikit-learn.

usage: make_fixture.py OUTDIR
"""
import gzip
import json
import os
import shutil
import sys

import nibabel as nib
import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from bidsreference import run_reference  # noqa: E402

out = sys.argv[1]
bids = os.path.join(out, "bids")
atlas_dir = os.path.join(out, "atlas")
shutil.rmtree(out, ignore_errors=True)
os.makedirs(bids)
os.makedirs(atlas_dir)
rng = np.random.default_rng(20261213)

T = 40
BOLD_SHAPE = (10, 10, 8)
BOLD_AFFINE = np.array([[3.0, 0, 0, -15], [0, 3.0, 0, -15], [0, 0, 3.0, -12], [0, 0, 0, 1]])
ATLAS_SHAPE = (15, 15, 12)
ATLAS_AFFINE = np.array([[2.0, 0, 0, -15], [0, 2.0, 0, -15], [0, 0, 2.0, -12], [0, 0, 0, 1]])
NAMES = {1: "Frontal", 2: "Parietal", 3: "Temporal", 4: "Occipital", 5: "Insula", 9: "Ghost"}
CONFOUNDS = ["trans_x", "csf"]


def write_json(path, obj):
    with open(path, "w") as f:
        json.dump(obj, f, indent=1)


def atlas_labels():
    lab = np.zeros(ATLAS_SHAPE, dtype=np.int16)
    for i in range(ATLAS_SHAPE[0]):
        for j in range(ATLAS_SHAPE[1]):
            for k in range(ATLAS_SHAPE[2]):
                x, y, z, _ = ATLAS_AFFINE @ [i, j, k, 1]
                if k == ATLAS_SHAPE[2] - 1:
                    lab[i, j, k] = 7  # in the image, not in the table
                elif j >= 1:
                    lab[i, j, k] = 1 + int(np.floor((x + 15) / 6))
    return lab


LABELS = atlas_labels()
img = nib.Nifti1Image(LABELS, ATLAS_AFFINE)
img.header.set_sform(ATLAS_AFFINE, code=1)
nib.save(img, os.path.join(atlas_dir, "tpl-Fix_atlas-Lobes_dseg.nii.gz"))
with open(os.path.join(atlas_dir, "tpl-Fix_atlas-Lobes_dseg.tsv"), "w") as f:
    f.write("index\tname\n0\tBackground\n")
    for k, v in NAMES.items():
        f.write(f"{k}\t{v}\n")

write_json(os.path.join(bids, "dataset_description.json"), {"Name": "fixture", "BIDSVersion": "1.9.0"})
write_json(os.path.join(bids, "task-rest_bold.json"), {"RepetitionTime": 2.0, "TaskName": "rest"})


def bold_data(nan_voxels=0):
    """Region signals with a known mixing, voxels = region signal + noise."""
    latent = rng.standard_normal((T, 5))
    mix = np.array([[1, .6, 0, 0, 0], [0, 1, .5, 0, 0], [0, 0, 1, .4, 0], [0, 0, 0, 1, -.5], [.3, 0, 0, 0, 1]])
    region = latent @ mix + 0.1 * np.arange(T)[:, None] / T
    data = np.zeros(BOLD_SHAPE + (T,))
    for i in range(BOLD_SHAPE[0]):
        x = BOLD_AFFINE[0, 0] * i + BOLD_AFFINE[0, 3]
        r = min(4, max(0, int(np.floor((x + 15) / 6))))
        data[i] = 100 + 10 * region[:, r] + rng.standard_normal(BOLD_SHAPE[1:] + (T,))
    for _ in range(nan_voxels):
        i, j, k, t = (rng.integers(0, s) for s in BOLD_SHAPE + (T,))
        data[i, j, k, t] = np.nan
    return data


def save_bold(path, data, affine=BOLD_AFFINE, cls=nib.Nifti1Image, dtype=np.float32, units=("mm", "sec"), tr=2.0):
    image = cls(data.astype(dtype), affine)
    image.header.set_sform(affine, code=1)
    image.header.set_qform(affine, code=1)
    image.header.set_xyzt_units(*units)
    zooms = list(image.header.get_zooms())
    if len(zooms) == 4:
        zooms[3] = tr
        image.header.set_zooms(zooms)
    nib.save(image, path)


def func(sub):
    d = os.path.join(bids, f"sub-{sub}", "func")
    os.makedirs(d, exist_ok=True)
    return d


def write_events(path, tr, extra=None):
    rows = [(0, 5 * tr, "go-left"), (10 * tr, 5 * tr, "rest"), (20 * tr, 5 * tr, "go-left"), (30 * tr, 5 * tr, "rest"),
            (36 * tr, 1.6 * tr, "go-left")]
    if extra:
        rows.append(extra)
    with open(path, "w") as f:
        f.write("onset\tduration\ttrial_type\n")
        for o, d, t in rows:
            f.write(f"{o:g}\t{d:g}\t{t}\n")


def write_confounds(path):
    c = rng.standard_normal((T, 3))
    with open(path, "w") as f:
        f.write("trans_x\tcsf\tunused\n")
        for t in range(T):
            cells = ["n/a" if (t == 0 and j == 0) else f"{c[t, j]:.17g}" for j in range(3)]
            f.write("\t".join(cells) + "\n")


good = {}


def add_good(sub, task, file_name, tr, data_path_for_reference=None):
    good[sub] = {"task": task, "file": file_name, "tr": tr, "read_from": data_path_for_reference}


# sub-01: float32 .nii.gz, TR inherited from the root sidecar, NaN samples, confounds.
d = func("01")
save_bold(os.path.join(d, "sub-01_task-rest_bold.nii.gz"), bold_data(nan_voxels=6))
write_events(os.path.join(d, "sub-01_task-rest_events.tsv"), 2.0)
write_confounds(os.path.join(d, "sub-01_task-rest_desc-confounds_timeseries.tsv"))
add_good("01", "rest", "sub-01_task-rest_bold.nii.gz", 2.0)

# sub-02: NIfTI-2, .nii, TR only in the header (milliseconds).
d = func("02")
save_bold(os.path.join(d, "sub-02_task-motor_bold.nii"), bold_data(), cls=nib.Nifti2Image, units=("mm", "msec"),
          tr=2000.0)
write_events(os.path.join(d, "sub-02_task-motor_events.tsv"), 2.0)
add_good("02", "motor", "sub-02_task-motor_bold.nii", 2.0)

# sub-03: int16 with scl_slope/scl_inter written into the header by hand.
d = func("03")
raw = np.round((bold_data() - 100.0) / 0.05).astype(np.int16)
plain = os.path.join(out, "sub-03.nii")
save_bold(plain, raw, dtype=np.int16)
with open(plain, "r+b") as f:
    f.seek(112)
    f.write(np.array([0.05, 100.0], dtype="<f4").tobytes())
with open(plain, "rb") as src, gzip.open(os.path.join(d, "sub-03_task-rest_bold.nii.gz"), "wb") as dst:
    dst.write(src.read())
os.remove(plain)
write_events(os.path.join(d, "sub-03_task-rest_events.tsv"), 2.0)
add_good("03", "rest", "sub-03_task-rest_bold.nii.gz", 2.0)

# sub-04: x.nii.gz with a different x.nii beside it; the .nii.gz is the run.
d = func("04")
save_bold(os.path.join(d, "sub-04_task-rest_bold.nii.gz"), bold_data())
save_bold(os.path.join(d, "sub-04_task-rest_bold.nii"), bold_data())
write_events(os.path.join(d, "sub-04_task-rest_events.tsv"), 2.0)
add_good("04", "rest", "sub-04_task-rest_bold.nii.gz", 2.0)

# sub-05: its own sidecar overrides the dataset's RepetitionTime.
d = func("05")
save_bold(os.path.join(d, "sub-05_task-rest_bold.nii.gz"), bold_data(), tr=1.5)
write_json(os.path.join(d, "sub-05_task-rest_bold.json"), {"RepetitionTime": 1.5})
write_events(os.path.join(d, "sub-05_task-rest_events.tsv"), 1.5)
add_good("05", "rest", "sub-05_task-rest_bold.nii.gz", 1.5)

# Broken runs: each fails alone with its reason.
bad = {}
d = func("06")
with gzip.open(os.path.join(d, "sub-06_task-rest_bold.nii.gz"), "wb") as f:
    f.write(rng.integers(0, 256, 4000, dtype=np.uint8).tobytes())
write_events(os.path.join(d, "sub-06_task-rest_events.tsv"), 2.0)
bad["06"] = "sub-06_task-rest_bold.nii.gz"

d = func("07")
path = os.path.join(d, "sub-07_task-rest_bold.nii")
save_bold(path, bold_data())
size = os.path.getsize(path)
with open(path, "r+b") as f:
    f.truncate(size // 2)
write_events(os.path.join(d, "sub-07_task-rest_events.tsv"), 2.0)
bad["07"] = "sub-07_task-rest_bold.nii"

d = func("08")
save_bold(os.path.join(d, "sub-08_task-rest_bold.nii.gz"), bold_data()[..., 0])
write_events(os.path.join(d, "sub-08_task-rest_events.tsv"), 2.0)
bad["08"] = "sub-08_task-rest_bold.nii.gz"

d = func("09")
save_bold(os.path.join(d, "sub-09_task-other_bold.nii.gz"), bold_data(), units=("mm", "unknown"))
write_events(os.path.join(d, "sub-09_task-other_events.tsv"), 2.0)
bad["09"] = "sub-09_task-other_bold.nii.gz"

d = func("10")
save_bold(os.path.join(d, "sub-10_task-rest_bold.nii.gz"), bold_data())
write_events(os.path.join(d, "sub-10_task-rest_events.tsv"), 2.0, extra=(75, 10, "rest"))
bad["10"] = "sub-10_task-rest_bold.nii.gz"

d = func("11")
far = BOLD_AFFINE.copy()
far[:3, 3] += 1000
save_bold(os.path.join(d, "sub-11_task-rest_bold.nii.gz"), bold_data(), affine=far)
write_events(os.path.join(d, "sub-11_task-rest_events.tsv"), 2.0)
bad["11"] = "sub-11_task-rest_bold.nii.gz"

reference = {"names": list(NAMES.values()), "good": {}, "bad": bad, "confounds": CONFOUNDS}
for sub, info in good.items():
    folder = f"sub-{sub}/func"
    stem = info["file"].split("_bold")[0]
    confounds = None
    if sub == "01":
        confounds = (os.path.join(bids, folder, f"{stem}_desc-confounds_timeseries.tsv"), CONFOUNDS)
    reference["good"][sub] = run_reference(os.path.join(bids, folder, info["file"]), folder, stem, info["tr"],
                                           os.path.join(atlas_dir, "tpl-Fix_atlas-Lobes_dseg.nii.gz"), list(NAMES),
                                           os.path.join(bids, folder, f"{stem}_events.tsv"), confounds)

write_json(os.path.join(out, "reference.json"), reference)
