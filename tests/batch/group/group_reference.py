#!/usr/bin/python3
# Independent group-level values for tst_groupcommand, from the participant level's relmats:
# edge-wise t and p (scipy, on Fisher z), Benjamini-Hochberg q, spectral distances (numpy) and
# PERMANOVA's pseudo-F through Gower's centred matrix.
# Usage: group_reference.py PARTICIPANTS_TSV OUTPUT_DIR GROUP_COLUMN A B MEASURE SCOPE > reference.json
import csv
import glob
import json
import os
import sys

import numpy as np
from scipy import stats

participants, output, column, A, B, measure, scope = sys.argv[1:8]
with open(participants, newline="") as f:
    rows = list(csv.DictReader(f, delimiter="\t"))
subjects = [r["participant_id"] for r in rows if r[column] not in ("", "n/a")]
groups = [r[column] for r in rows if r[column] not in ("", "n/a")]


def read_relmat(subject):
    (path,) = glob.glob(os.path.join(output, subject, "**", "*_meas-%s_desc-%s_relmat.tsv" % (measure, scope)),
                        recursive=True)
    with open(path) as f:
        names = f.readline().rstrip("\n").split("\t")
        m = np.array([[np.nan if v == "n/a" else float(v) for v in line.rstrip("\n").split("\t")] for line in f])
    return names, m


names, _ = read_relmat(subjects[0])
mats = [read_relmat(s)[1] for s in subjects]
iu = np.triu_indices(len(names), 1)
values = np.array([m[iu] for m in mats])
if measure in ("PearsonCorrelation", "PartialCorrelation"):
    values = np.arctanh(np.clip(values, -(1 - 1e-7), 1 - 1e-7))
a = np.array([g == A for g in groups])
b = np.array([g == B for g in groups])
t, p = stats.ttest_ind(values[a], values[b], axis=0, equal_var=True)
order = np.argsort(p)
m = len(p)
q = np.empty(m)
q[order] = np.minimum(1, np.minimum.accumulate((p[order] * m / np.arange(1, m + 1))[::-1])[::-1])


def spectrum(x):
    s = 0.5 * (x + x.T)
    np.fill_diagonal(s, 0)
    return np.sort(np.linalg.eigvalsh(s))[::-1]


spectra = [spectrum(x) for x in mats]
d = np.array([[np.linalg.norm(u - v) for v in spectra] for u in spectra])
labels = sorted(set(groups))
X = np.zeros((len(groups), len(labels)))
X[np.arange(len(groups)), [labels.index(g) for g in groups]] = 1
n = len(groups)
c = np.eye(n) - 1.0 / n
G = c @ (-0.5 * d ** 2) @ c
H = X @ np.linalg.pinv(X)
F = (np.trace(H @ G @ H) / (len(labels) - 1)) / (np.trace((np.eye(n) - H) @ G @ (np.eye(n) - H)) / (n - len(labels)))
json.dump({"edges": [[names[i], names[j]] for i, j in zip(*iu)], "t": t.tolist(), "p": p.tolist(),
           "q": q.tolist(), "subjects": subjects, "distances": d.tolist(), "F": F}, sys.stdout)
