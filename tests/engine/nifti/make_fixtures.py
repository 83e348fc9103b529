#!/usr/bin/python3
"""Writes the NIfTI fixtures of tst_niftiinput and their reference values, computed with
nibabel and numpy independently of the engine: python3 make_fixtures.py OUTPUT_DIR."""
import gzip
import json
import os
import sys

import nibabel as nib
import numpy as np

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
rng = np.random.default_rng(20261213)

SHAPE = (10, 12, 8)
T = 15
# BOLD on a 3 mm grid; atlases on 2 mm grids over the same field of view.
BOLD_AFFINE = np.array([[3.0, 0, 0, -15], [0, 3.0, 0, -18], [0, 0, 3.0, -12], [0, 0, 0, 1]])
# Shifted by half a millimetre so that no BOLD centre falls half way between atlas voxels.
ATLAS_AFFINE = np.array([[2.0, 0, 0, -15.5], [0, 2.0, 0, -18.5], [0, 0, 2.0, -12.5], [0, 0, 0, 1]])
ATLAS_SHAPE = (16, 19, 13)
MISSING_LABEL = 7  # lies only on atlas columns x = 1, which no BOLD centre maps to

reference = {"headers": {}, "averages": {}, "volumes": {}}


def save(img, name):
    path = os.path.join(out, name)
    nib.save(img, path)
    return path


def make_image(data, affine, version, endian="<"):
    cls, hcls = (nib.Nifti1Image, nib.Nifti1Header) if version == 1 else (nib.Nifti2Image, nib.Nifti2Header)
    header = hcls(endianness=endian)
    img = cls(data.astype(data.dtype.newbyteorder(endian)), affine, header=header)
    img.header.set_xyzt_units("mm", "sec")
    img.header["pixdim"][4] = 2.0
    return img


def record_header(name, img):
    h = img.header
    reference["headers"][name] = {
        "version": 2 if isinstance(h, nib.Nifti2Header) else 1,
        "dim": [int(d) for d in img.shape],
        "datatype": int(h["datatype"]),
        "affine": img.affine.tolist(),
    }


# --- atlas ------------------------------------------------------------------------------
ax, ay, az = np.meshgrid(*[np.arange(n) for n in ATLAS_SHAPE], indexing="ij")
atlas = (1 + (ax * 3) // ATLAS_SHAPE[0] + 3 * ((ay * 2) // ATLAS_SHAPE[1])).astype(np.int16)
atlas[:, :, ATLAS_SHAPE[2] - 2:] = 0  # background slab
atlas[1, :, :] = MISSING_LABEL
atlas_img = nib.Nifti1Image(atlas, ATLAS_AFFINE)
atlas_img.set_sform(ATLAS_AFFINE, code=2)
save(atlas_img, "atlas_2mm.nii.gz")
record_header("atlas_2mm.nii.gz", atlas_img)


def labels_in_bold_grid(atlas_data, atlas_affine):
    i, j, k = np.meshgrid(*[np.arange(n) for n in SHAPE], indexing="ij")
    centres = np.stack([i, j, k, np.ones_like(i)], axis=-1).reshape(-1, 4).T.astype(float)
    idx = (np.linalg.inv(atlas_affine) @ BOLD_AFFINE @ centres)[:3]
    idx = np.floor(idx + 0.5 + 1e-6).astype(int)
    inside = np.all((idx >= 0) & (idx < np.array(atlas_data.shape)[:, None]), axis=0)
    lab = np.zeros(idx.shape[1], dtype=np.int64)
    lab[inside] = atlas_data[idx[0, inside], idx[1, inside], idx[2, inside]]
    return lab.reshape(SHAPE)


BOLD_LABELS = labels_in_bold_grid(atlas, ATLAS_AFFINE)
LABELS = [1, 2, 3, 4, 5, 6, MISSING_LABEL, 99]


def record_averages(name, path, atlas_name="atlas_2mm.nii.gz", grid_labels=None, labels=None, volume=True,
                    off_grid=(MISSING_LABEL, 99)):
    grid_labels = BOLD_LABELS if grid_labels is None else grid_labels
    labels = LABELS if labels is None else labels
    img = nib.load(path)
    data = img.get_fdata(dtype=np.float64)  # applies scl_slope/scl_inter
    series, counts, nonfinite = [], [], []
    for label in labels:
        mask = grid_labels == label
        vals = data[mask]  # voxels x T
        finite = np.isfinite(vals)
        used = finite.sum(axis=0)
        sums = np.where(finite, vals, 0.0).sum(axis=0)
        with np.errstate(invalid="ignore", divide="ignore"):
            means = np.where(used > 0, sums / np.maximum(used, 1), np.nan)
        series.append([None if not np.isfinite(m) else float(m) for m in means])
        counts.append(int(mask.sum()))
        nonfinite.append(int((~finite).sum()))
    reference["averages"][name] = {"atlas": atlas_name, "labels": labels, "series": series, "voxelCounts": counts,
                                   "nonFinite": nonfinite, "offGrid": list(off_grid)}
    if volume:
        vol0 = data[..., 0] if data.ndim == 4 else data
        reference["volumes"][name] = [None if not np.isfinite(v) else float(v) for v in vol0.ravel(order="F")]


# --- every stored datatype, NIfTI-1 .nii and NIfTI-2 .nii.gz -----------------------------
whole = rng.integers(0, 101, size=SHAPE + (T,))
for dtype in ["uint8", "int8", "int16", "uint16", "int32", "uint32", "int64", "uint64", "float32", "float64"]:
    for version, suffix in [(1, ".nii"), (2, ".nii.gz")]:
        name = f"bold_{dtype}_v{version}{suffix}"
        img = make_image(whole.astype(dtype), BOLD_AFFINE, version)
        path = save(img, name)
        record_header(name, img)
        record_averages(name, path)

# --- int16 with scaling, both versions; big-endian float32 -------------------------------
raw = rng.integers(-3000, 3001, size=SHAPE + (T,)).astype(np.int16)
for version, suffix in [(1, ".nii"), (2, ".nii.gz")]:
    name = f"bold_int16_scaled_v{version}{suffix}"
    img = make_image(raw, BOLD_AFFINE, version)
    img.header.set_slope_inter(0.25, 100.0)
    path = save(img, name)
    record_header(name, img)
    record_averages(name, path)

floats = rng.normal(1000.0, 50.0, size=SHAPE + (T,)).astype(np.float32)
name = "bold_float32_bigendian.nii"
img = make_image(floats, BOLD_AFFINE, 1, endian=">")
path = save(img, name)
record_header(name, img)
record_averages(name, path)

# --- non-finite samples ------------------------------------------------------------------
bad = floats.copy()
bad[2, 3, 1, :] = np.nan  # one voxel never finite
bad[4, 5, 2, 3] = np.inf
bad[5, 6, 3, 7] = -np.inf
bad[BOLD_LABELS == 2, 9] = np.nan  # a whole region at one volume
for version, suffix in [(1, ".nii"), (2, ".nii.gz")]:
    name = f"bold_nonfinite_v{version}{suffix}"
    img = make_image(bad, BOLD_AFFINE, version)
    path = save(img, name)
    record_header(name, img)
    record_averages(name, path)

# --- volumes larger than the reader's parts, labels running to the very last voxel ---------
# Runs of 1 to 20 voxels of 50 labels in storage order, so that regions straddle the reader's
# part boundaries and end at the volume's last voxel.
BIG = (64, 64, 40)
runs, total, covered = [], int(np.prod(BIG)), 0
while covered < total:
    runs.append((int(rng.integers(1, 51)), int(rng.integers(1, 21))))
    covered += runs[-1][1]
big_labels = np.concatenate([np.full(n, label, dtype=np.int16) for label, n in runs])[:total]
big_labels[: total // 3 : 97] = 0  # some background between them
big_labels = big_labels.reshape(BIG, order="F")
save(nib.Nifti1Image(big_labels, BOLD_AFFINE), "big_atlas.nii")
big_ids = sorted(int(v) for v in np.unique(big_labels) if v != 0) + [51]
big = rng.normal(500.0, 40.0, size=BIG + (3,))
big_nan = big.copy()
big_nan.reshape(-1, 3, order="F")[-1, 1] = np.nan  # the last voxel of the volume
big_nan.reshape(-1, 3, order="F")[rng.integers(0, total, 40), 2] = np.inf
for name, data, version, endian in [
    ("big_float32.nii", big_nan.astype(np.float32), 1, "<"),
    ("big_float64_bigendian.nii", big_nan, 1, ">"),
    ("big_uint8_v2.nii.gz", np.clip(big - 400, 0, 255).astype(np.uint8), 2, "<"),
]:
    path = save(make_image(data, BOLD_AFFINE, version, endian), name)
    record_averages(name, path, "big_atlas.nii", big_labels, big_ids, volume=False, off_grid=[51])
name = "big_int16_scaled.nii.gz"
img = make_image(np.round(big * 10).astype(np.int16), BOLD_AFFINE, 1)
img.header.set_slope_inter(0.1, -3.0)
path = save(img, name)
record_averages(name, path, "big_atlas.nii", big_labels, big_ids, volume=False, off_grid=[51])

# --- the .nii.gz and a different .nii of the same stem side by side ----------------------
img = make_image(floats, BOLD_AFFINE, 1)
save(img, "twin.nii.gz")
record_header("twin.nii.gz", img)
record_averages("twin.nii.gz", os.path.join(out, "twin.nii.gz"))
save(make_image(floats * 2 + 7, BOLD_AFFINE, 1), "twin.nii")

# --- orientation and time units ----------------------------------------------------------
img = make_image(floats[..., :3], BOLD_AFFINE, 1)
img.set_sform(None, code=0)
img.set_qform(BOLD_AFFINE, code=1)
img.header.set_xyzt_units("mm", "msec")
img.header["pixdim"][4] = 1500.0
save(img, "qform_msec.nii")
record_header("qform_msec.nii", img)
img = make_image(floats[..., :3], BOLD_AFFINE, 1)
img.header.set_xyzt_units("mm", "unknown")
save(img, "time_unit_unknown.nii")
# No world space at all, on the BOLD's voxel grid and on the atlas's.
for name, data in [("noorient_bold_grid.nii", BOLD_LABELS.astype(np.int16)), ("noorient_atlas_grid.nii", atlas)]:
    img = nib.Nifti1Image(data, np.eye(4))
    img.set_sform(None, code=0)
    img.set_qform(None, code=0)
    save(img, name)

# --- atlas through the qform, on an aligned 2 mm grid (ties at half voxels) ---------------
aligned = np.array([[2.0, 0, 0, -15], [0, 2.0, 0, -18], [0, 0, 2.0, -12], [0, 0, 0, 1]])
img = nib.Nifti1Image(atlas, aligned)
img.set_sform(None, code=0)
img.set_qform(aligned, code=1)
save(img, "atlas_2mm_qform_aligned.nii")
reference["resampled"] = {
    "atlas_2mm.nii.gz": BOLD_LABELS.ravel(order="F").tolist(),
    "atlas_2mm_qform_aligned.nii": labels_in_bold_grid(atlas, aligned).ravel(order="F").tolist(),
}

# --- inputs that must be refused ---------------------------------------------------------
good = open(os.path.join(out, "bold_float32_v1.nii"), "rb").read()
open(os.path.join(out, "truncated.nii"), "wb").write(good[: len(good) // 2])
open(os.path.join(out, "header_only.nii"), "wb").write(good[:200])
open(os.path.join(out, "empty.nii"), "wb").close()
gz = gzip.compress(good, compresslevel=1)
open(os.path.join(out, "truncated.nii.gz"), "wb").write(gz[: len(gz) * 2 // 3])
wrong_crc = bytearray(gz)
wrong_crc[-8] ^= 0xFF  # inflates to the right bytes; only the checksum differs
open(os.path.join(out, "wrong_checksum.nii.gz"), "wb").write(bytes(wrong_crc))
open(os.path.join(out, "no_trailer.nii.gz"), "wb").write(gz[:-8])
corrupt = bytearray(gz)
for k in range(len(corrupt) // 2, len(corrupt) // 2 + 64):
    corrupt[k] ^= 0x5A
open(os.path.join(out, "corrupt.nii.gz"), "wb").write(bytes(corrupt))
not_nifti = bytearray(good)
not_nifti[344:348] = b"xyz\0"
open(os.path.join(out, "bad_magic.nii"), "wb").write(bytes(not_nifti))
save(nib.Nifti1Image(np.zeros(SHAPE + (2, 3), dtype=np.float32), BOLD_AFFINE), "five_d.nii")
save(nib.Nifti1Image(np.zeros(SHAPE, dtype=np.complex64), BOLD_AFFINE), "complex.nii")
save(nib.Nifti1Image(rng.normal(size=ATLAS_SHAPE).astype(np.float32), ATLAS_AFFINE), "atlas_not_integer.nii")
save(nib.Nifti1Image(np.stack([atlas, atlas], axis=-1), ATLAS_AFFINE), "atlas_4d.nii")
save(nib.Nifti1Image(atlas.astype(np.float32), ATLAS_AFFINE), "atlas_float_labels.nii")

with open(os.path.join(out, "reference.json"), "w") as f:
    json.dump(reference, f)
