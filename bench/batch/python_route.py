#!/usr/bin/python3
"""The usual Python route, timed: nibabel load, per-volume labelled mean, correlation.
python3 python_route.py BOLD ATLAS REPEATS; prints the median in seconds
and the peak resident memory in MB."""
import resource
import sys
import time

import nibabel as nib
import numpy as np
from scipy import ndimage

bold, atlas, repeats = sys.argv[1], sys.argv[2], int(sys.argv[3])
times = []
for _ in range(repeats):
    start = time.perf_counter()
    data = np.asanyarray(nib.load(bold).dataobj)
    labels = np.asanyarray(nib.load(atlas).dataobj)
    index = np.unique(labels)
    index = index[index != 0]
    series = np.array([ndimage.mean(data[..., t], labels, index) for t in range(data.shape[3])])
    np.corrcoef(series.T)
    times.append(time.perf_counter() - start)
    del data
peak_mb = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024.0
print(sorted(times)[len(times) // 2], peak_mb)
