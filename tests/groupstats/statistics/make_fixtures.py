#!/usr/bin/python3
# Reference values for tst_groupstatistics, computed with numpy/scipy (Debian's python3), written as
# small JSON files next to this script. Run: /usr/bin/python3 tests/groupstats/statistics/make_fixtures.py
import json
import os

import numpy as np
import scipy.linalg as sla
from scipy import stats
from scipy.sparse import csr_matrix
from scipy.sparse.csgraph import connected_components

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")
rng = np.random.default_rng(20261213)


def dump(name, obj):
    with open(os.path.join(HERE, name), "w") as f:
        json.dump(obj, f, indent=1)
        f.write("\n")


def upper(m):
    i, j = np.triu_indices(m.shape[0], 1)
    return m[i, j]


def bh(p):
    # Step-up over the sorted p-values, written independently of the C++ loop: reversed cumulative minimum.
    p = np.asarray(p, float)
    m = len(p)
    order = np.argsort(p, kind="stable")
    scaled = p[order] * m / np.arange(1, m + 1)
    q = np.minimum.accumulate(scaled[::-1])[::-1]
    out = np.empty(m)
    out[order] = np.minimum(q, 1.0)
    return out


def ttest(x, a, b):
    t, p = stats.ttest_ind(x[a], x[b], axis=0, equal_var=True)
    # A constant feature has no variance: t = 0, p = 1 by convention.
    const = np.isnan(t)
    t[const] = 0.0
    p[const] = 1.0
    return t, p


# Edge-wise tests on correlation matrices: 6 regions, groups of 7 and 9, an effect on a few edges,
# a perfect correlation in one subject (clipped before the z transform) and a constant edge.
nodes = 6
mats = []
for s in range(16):
    ts = rng.normal(size=(40, nodes))
    if s < 7:
        ts[:, 1] += 0.8 * ts[:, 0]
        ts[:, 3] += 0.5 * ts[:, 2]
    mats.append(np.corrcoef(ts.T))
mats[2][0, 4] = mats[2][4, 0] = 1.0
for m in mats:
    m[4, 5] = m[5, 4] = 0.3
groupA = list(range(7))
groupB = list(range(7, 16))
z = np.array([np.arctanh(np.clip(upper(m), -(1 - 1e-7), 1 - 1e-7)) for m in mats])
t, p = ttest(z, groupA, groupB)
dump("edges.json", {
    "nodes": nodes, "groupA": groupA, "groupB": groupB,
    "matrices": [m.ravel().tolist() for m in mats],
    "meanA": z[groupA].mean(0).tolist(), "meanB": z[groupB].mean(0).tolist(),
    "t": t.tolist(), "p": p.tolist(), "q": bh(p).tolist(),
})

# Network-based statistic on a planted difference: 12 regions, 2 x 10 subjects; a 7-edge component
# (a clique on regions 0-3 plus the edge 3-4) and a single edge 8-9 shifted up in group A, the edge
# 10-11 shifted down.
nodes = 12
n = 20
values = rng.normal(size=(n, nodes * (nodes - 1) // 2))
pairs = list(zip(*np.triu_indices(nodes, 1)))
index = {pr: k for k, pr in enumerate(pairs)}
planted_up = [(0, 1), (0, 2), (0, 3), (1, 2), (1, 3), (2, 3), (3, 4), (8, 9)]
for pr in planted_up:
    values[:10, index[pr]] += 2.5
values[:10, index[(10, 11)]] -= 2.5
a = list(range(10))
b = list(range(10, 20))
t, _ = ttest(values, a, b)
cases = []
for tail in ["both", "right", "left"]:
    for threshold in [3.0, 2.0]:
        supra = {"both": np.abs(t) > threshold, "right": t > threshold, "left": -t > threshold}[tail]
        adj = np.zeros((nodes, nodes))
        for k in np.flatnonzero(supra):
            i, j = pairs[k]
            adj[i, j] = adj[j, i] = 1
        _, labels = connected_components(csr_matrix(adj), directed=False)
        comps = {}
        for k in np.flatnonzero(supra):
            comps.setdefault(labels[pairs[k][0]], []).append(int(k))
        sizes = sorted((len(e) for e in comps.values()), reverse=True)
        cases.append({"tail": tail, "threshold": threshold,
                      "components": sorted(comps.values(), key=lambda e: (-len(e), e[0])), "sizes": sizes})
dump("nbs.json", {"nodes": nodes, "groupA": a, "groupB": b, "values": values.tolist(), "t": t.tolist(),
                  "cases": cases})

# PERMANOVA: pseudo-F through Gower's centred matrix (McArdle & Anderson 2001), a formulation other
# than the sums over pairs; p from numpy's own permutations, to compare within Monte-Carlo error.
def gower_f(d, groups):
    n = len(groups)
    A = -0.5 * d ** 2
    c = np.eye(n) - np.ones((n, n)) / n
    G = c @ A @ c
    X = np.zeros((n, max(groups) + 1))
    X[np.arange(n), groups] = 1
    H = X @ np.linalg.pinv(X)
    a = X.shape[1]
    ssa = np.trace(H @ G @ H)
    ssw = np.trace((np.eye(n) - H) @ G @ (np.eye(n) - H))
    return (ssa / (a - 1)) / (ssw / (n - a))

groups = np.repeat([0, 1, 2], [5, 6, 4])
points = rng.normal(size=(15, 3))
points[groups == 1, 0] += 0.9
d = np.sqrt(((points[:, None, :] - points[None, :, :]) ** 2).sum(-1))
f = gower_f(d, groups)
K = 20000
null = np.array([gower_f(d, rng.permutation(groups)) for _ in range(K)])
p = (1 + np.sum(null >= f * (1 - 1e-9))) / (1 + K)
dump("permanova.json", {"distances": d.ravel().tolist(), "groups": groups.tolist(), "F": f, "p": p,
                        "permutations": K})

# Tangent space: the geometric mean with scipy's matrix functions (sqrtm, logm, expm). The plain fixed
# point G <- G^1/2 exp(mean log) G^1/2 diverges on ill-conditioned sets like the second case, so the
# step is shortened whenever it does not reduce the norm of the mean logarithm; the fixed point (the
# unique geometric mean) is the same.
def inv_sqrt(m):
    return np.real(sla.inv(sla.sqrtm(m)))

def mean_log(G, covs):
    w = inv_sqrt(G)
    return np.mean([np.real(sla.logm(w @ c @ w)) for c in covs], axis=0)

def geometric_mean(covs):
    G = np.mean(covs, axis=0)
    mean = mean_log(G, covs)
    step = 1.0
    for _ in range(1000):
        if np.linalg.norm(mean) < 1e-9:
            return G
        r = np.real(sla.sqrtm(G))
        candidate = r @ sla.expm(step * mean) @ r
        candidate = 0.5 * (candidate + candidate.T)
        m2 = mean_log(candidate, covs)
        if np.linalg.norm(m2) < np.linalg.norm(mean):
            G, mean, step = candidate, m2, min(1.0, 2 * step)
        else:
            step /= 2
    raise RuntimeError("no convergence")

tangent_cases = []
for name, mixing in [("well conditioned", lambda: np.eye(4) + 0.3 * rng.normal(size=(4, 4))),
                     ("ill conditioned", lambda: rng.normal(size=(4, 4)))]:
    covs = []
    for s in range(6):
        x = rng.normal(size=(30, 4)) @ mixing()
        covs.append(np.cov(x.T, bias=True))
    G = geometric_mean(covs)
    w = inv_sqrt(G)
    tangents = [np.real(sla.logm(w @ c @ w)) for c in covs]
    tangent_cases.append({"name": name, "covariances": [c.ravel().tolist() for c in covs],
                          "reference": G.ravel().tolist(), "tangents": [t.ravel().tolist() for t in tangents],
                          "smallestEigenvalue": min(np.linalg.eigvalsh(c).min() for c in covs)})
dump("tangent.json", {"cases": tangent_cases})

# Spectral distances: matrices with a diagonal and a slight asymmetry, which the treatment removes.
mats = [rng.normal(size=(5, 5)) for _ in range(4)]
def spectrum(m):
    s = 0.5 * (m + m.T)
    np.fill_diagonal(s, 0)
    return np.sort(np.linalg.eigvalsh(s))[::-1]
D = np.array([[np.linalg.norm(spectrum(a) - spectrum(b)) for b in mats] for a in mats])
dump("spectral.json", {"matrices": [m.ravel().tolist() for m in mats], "distances": D.ravel().tolist()})
