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
from sklearn.covariance import LedoitWolf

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

# ---------------------------------------------------------------- reference values


def resampled_labels(bold_img, atlas_img):
    atlas = np.asarray(atlas_img.dataobj).astype(np.int64)
    ijk = np.indices(bold_img.shape[:3]).reshape(3, -1)
    world = bold_img.affine @ np.vstack([ijk, np.ones(ijk.shape[1])])
    a = np.linalg.inv(atlas_img.affine) @ world
    idx = np.floor(a[:3] + 0.5).astype(np.int64)
    inside = np.all((idx >= 0) & (idx < np.array(atlas.shape)[:, None]), axis=0)
    lab = np.zeros(ijk.shape[1], dtype=np.int64)
    lab[inside] = atlas[idx[0, inside], idx[1, inside], idx[2, inside]]
    return lab.reshape(bold_img.shape[:3], order="C")


def region_means(path):
    bold_img = nib.load(path)
    data = bold_img.get_fdata(dtype=np.float64)
    lab = resampled_labels(bold_img, nib.load(os.path.join(atlas_dir, "tpl-Fix_atlas-Lobes_dseg.nii.gz")))
    series, counts, nonfinite = [], [], []
    for index in NAMES:
        mask = lab == index
        values = data[mask]  # voxels x T
        counts.append(int(mask.sum()))
        finite = np.isfinite(values)
        nonfinite.append(int((~finite).sum()))
        with np.errstate(invalid="ignore"):
            s = np.where(finite, values, 0).sum(0) / finite.sum(0) if mask.any() else np.full(T, np.nan)
        series.append(s)
    return np.array(series).T, counts, nonfinite


def selections(events_path, tr):
    ev = np.genfromtxt(events_path, delimiter="\t", names=True, dtype=None, encoding="utf-8")
    ev = sorted(ev, key=lambda e: e["onset"])
    k = np.arange(T) * tr
    sel = {"run": np.arange(T)}
    order = []
    for e in ev:
        if e["trial_type"] not in order:
            order.append(e["trial_type"])
    for c in order:
        m = np.zeros(T, bool)
        for e in ev:
            if e["trial_type"] == c:
                m |= (k >= e["onset"]) & (k < e["onset"] + e["duration"])
        sel["".join(ch for ch in c if ch.isalnum())] = np.flatnonzero(m)
    for n, e in enumerate(ev, 1):
        sel[f"interval{n}"] = np.flatnonzero((k >= e["onset"]) & (k < e["onset"] + e["duration"]))
    return sel


def estimate(x, kind, estimator):
    keep = np.all(np.isfinite(x), axis=0)
    R = x.shape[1]
    out = np.full((R, R), np.nan)
    xs = x[:, keep]
    n, p = xs.shape
    if n < 3 or (kind in ("partial_correlation", "precision") and estimator == "empirical" and n < p + 1):
        return out, None
    xc = xs - xs.mean(0)
    shrink = None
    if estimator == "empirical":
        s = xc.T @ xc / n
    else:
        z = xc / xc.std(0) if kind == "correlation" else xc
        lw = LedoitWolf().fit(z)
        s, shrink = lw.covariance_, float(lw.shrinkage_)
    if kind == "covariance":
        m = s
    elif kind == "correlation":
        d = np.sqrt(np.diag(s))
        m = s / np.outer(d, d)
    else:
        prec = np.linalg.inv(s)
        if kind == "precision":
            m = prec
        else:
            d = np.sqrt(np.diag(prec))
            m = -prec / np.outer(d, d)
            np.fill_diagonal(m, 1.0)
    out[np.ix_(keep, keep)] = m
    return out, shrink


def clean(series, confounds_path, detrend):
    c = np.genfromtxt(confounds_path, delimiter="\t", names=True, missing_values="n/a", filling_values=np.nan)
    cols = [np.asarray(c[name], float) for name in CONFOUNDS]
    cols = [np.where(np.isnan(v), np.nanmean(v), v) for v in cols]
    design = [np.ones(T)] + ([np.arange(T, dtype=float)] if detrend else []) + cols
    d = np.array(design).T
    out = series.copy()
    for r in range(series.shape[1]):
        if np.all(np.isfinite(series[:, r])):
            beta, *_ = np.linalg.lstsq(d, series[:, r], rcond=None)
            out[:, r] = series[:, r] - d @ beta
    return out


def listed(m):
    return [[None if not np.isfinite(v) else float(v) for v in row] for row in np.atleast_2d(m)]


reference = {"names": list(NAMES.values()), "good": {}, "bad": bad, "confounds": CONFOUNDS}
for sub, info in good.items():
    folder = f"sub-{sub}/func"
    path = os.path.join(bids, folder, info["file"])
    series, counts, nonfinite = region_means(path)
    stem = info["file"].split("_bold")[0]
    sel = selections(os.path.join(bids, folder, f"{stem}_events.tsv"), info["tr"])
    entry = {"folder": folder, "stem": stem, "tr": info["tr"], "series": listed(series), "voxelCounts": counts,
             "nonFinite": nonfinite, "ranges": {k: [int(v) for v in idx] for k, idx in sel.items()}, "matrices": {}}
    for kind in ("correlation", "partial_correlation", "covariance", "precision"):
        for estimator in ("empirical", "ledoit-wolf"):
            for label, idx in sel.items():
                m, shrink = estimate(series[idx], kind, estimator)
                entry["matrices"][f"{kind}/{estimator}/{label}"] = {"matrix": listed(m), "shrinkage": shrink}
    if sub == "01":
        confounds = os.path.join(bids, folder, f"{stem}_desc-confounds_timeseries.tsv")
        cleaned = clean(series, confounds, True)
        entry["cleaned"] = listed(cleaned)
        entry["cleanedCorrelation"] = listed(estimate(cleaned, "correlation", "empirical")[0])
    reference["good"][sub] = entry

write_json(os.path.join(out, "reference.json"), reference)
