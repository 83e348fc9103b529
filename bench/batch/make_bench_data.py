#!/usr/bin/python3
"""Bench inputs for bench_batch: float32 BOLD series as .nii and level-1 .nii.gz, and label
images of 100 and 400 compact regions on the same grid.
python3 make_bench_data.py DIR NX NY NZ T"""
import gzip
import os
import sys

import nibabel as nib
import numpy as np
from scipy.spatial import cKDTree

out = sys.argv[1]
nx, ny, nz, nt = (int(v) for v in sys.argv[2:6])
stem = os.path.join(out, f"bold_{nx}x{ny}x{nz}x{nt}")
os.makedirs(out, exist_ok=True)
rng = np.random.default_rng(7)
affine = np.diag([2.0, 2.0, 2.0, 1.0])
affine[:3, 3] = [-nx, -ny, -nz]

header = nib.Nifti1Header()
header.set_data_shape((nx, ny, nz, nt))
header.set_data_dtype(np.float32)
header.set_sform(affine, code=2)
header.set_qform(affine, code=2)
header.set_xyzt_units("mm", "sec")
header["pixdim"][4] = 2.0
header["vox_offset"] = 352
block = header.binaryblock + b"\0\0\0\0"

# A smooth baseline (a brain's intensity varies slowly) plus noise that changes per volume:
# compresses about as well as real BOLD data, unlike white noise.
i, j, k = np.meshgrid(np.arange(nx), np.arange(ny), np.arange(nz), indexing="ij")
inside = ((i - nx / 2) / (nx / 2)) ** 2 + ((j - ny / 2) / (ny / 2)) ** 2 + ((k - nz / 2) / (nz / 2)) ** 2 < 1
base = np.where(inside, 800 + 200 * np.sin(i / 7.0) * np.cos(j / 9.0), 0).astype(np.float32)
base_f = base.ravel(order="F")
inside_f = inside.ravel(order="F")

if not os.path.exists(stem + ".nii"):
    with open(stem + ".nii.part", "wb") as plain, gzip.open(stem + ".nii.gz.part", "wb", compresslevel=1) as packed:
        plain.write(block)
        packed.write(block)
        for t in range(nt):
            noise = np.round(rng.normal(0, 20, size=base_f.size)).astype(np.float32)
            vol = np.where(inside_f, base_f + noise, 0).astype("<f4").tobytes()
            plain.write(vol)
            packed.write(vol)
    os.rename(stem + ".nii.part", stem + ".nii")
    os.rename(stem + ".nii.gz.part", stem + ".nii.gz")

points = np.argwhere(inside)
for regions in (100, 400):
    path = os.path.join(out, f"atlas_{nx}x{ny}x{nz}_{regions}.nii.gz")
    if os.path.exists(path):
        continue
    seeds = points[rng.choice(len(points), regions, replace=False)]
    _, nearest = cKDTree(seeds).query(points)
    labels = np.zeros((nx, ny, nz), dtype=np.int16)
    labels[tuple(points.T)] = nearest + 1
    nib.save(nib.Nifti1Image(labels, affine), path)
