#!/usr/bin/python3
"""Independent double-precision reference for the graph measures (plain loops, numpy only).

Prints the expected values of the fixture graphs as C++ initialisers; tst_lumetra holds the printed
rows, so the tests never need Python. Run: /usr/bin/python3 tests/lumetra/reference.py
"""
import math

import numpy as np


def edge_weights(w):
    """Undirected edge weights from the upper triangle; absent edges (<= 0, NaN, inf) are 0."""
    n = w.shape[0]
    s = np.zeros((n, n))
    for i in range(n):
        for j in range(i + 1, n):
            v = w[i, j]
            if math.isfinite(v) and v > 0:
                s[i, j] = s[j, i] = v
    return s


def floyd_warshall(length):
    d = length.copy()
    n = d.shape[0]
    for k in range(n):
        for i in range(n):
            for j in range(n):
                if d[i, k] + d[k, j] < d[i, j]:
                    d[i, j] = d[i, k] + d[k, j]
    return d


def lengths(s, f):
    n = s.shape[0]
    length = np.full((n, n), math.inf)
    for i in range(n):
        length[i, i] = 0.0
        for j in range(n):
            if s[i, j] > 0:
                length[i, j] = f(s[i, j])
    return length


def degree(s):
    return [float(np.count_nonzero(s[i])) for i in range(s.shape[0])]


def strength(s):
    return [float(s[i].sum()) for i in range(s.shape[0])]


def clustering(s):
    n = s.shape[0]
    out = []
    for i in range(n):
        k = np.count_nonzero(s[i])
        if k < 2:
            out.append(0.0)
            continue
        t = 0.0
        for j in range(n):
            for h in range(n):
                if j != h and j != i and h != i:
                    t += (s[i, j] * s[i, h] * s[j, h]) ** (1.0 / 3.0)
        out.append(t / (k * (k - 1)))
    return out


def local_efficiency(s):
    n = s.shape[0]
    out = []
    for i in range(n):
        nb = [j for j in range(n) if s[i, j] > 0]
        k = len(nb)
        if k < 2:
            out.append(0.0)
            continue
        sub = s[np.ix_(nb, nb)]
        d = floyd_warshall(lengths(sub, lambda v: v ** (-1.0 / 3.0)))
        t = 0.0
        for a in range(k):
            for b in range(k):
                if a != b and math.isfinite(d[a, b]):
                    t += (s[i, nb[a]] * s[i, nb[b]]) ** (1.0 / 3.0) / d[a, b]
        out.append(t / (k * (k - 1)))
    return out


def nodal_global_efficiency(s):
    n = s.shape[0]
    if n < 2:
        return [0.0] * n
    d = floyd_warshall(lengths(s, lambda v: 1.0 / v))
    return [sum(1.0 / d[i, j] for j in range(n) if j != i and math.isfinite(d[i, j])) / (n - 1) for i in range(n)]


def eigenvector_centrality(s):
    vals, vecs = np.linalg.eigh(s)
    v = np.abs(vecs[:, np.argmax(vals)])
    return list(v / np.linalg.norm(v))


def spanning_tree_edges(s):
    """Maximum-weight spanning forest by Kruskal, ties by (row, column)."""
    n = s.shape[0]
    edges = sorted(((-s[i, j], i, j) for i in range(n) for j in range(i + 1, n) if s[i, j] > 0))
    parent = list(range(n))

    def root(v):
        while parent[v] != v:
            v = parent[v]
        return v

    tree = []
    for _, i, j in edges:
        a, b = root(i), root(j)
        if a != b:
            parent[b] = a
            tree.append((i, j))
    return sorted(tree)


def fmt(values):
    return "{" + ", ".join("%.7g" % v for v in values) + "}"


def report(name, w):
    s = edge_weights(w)
    ne = nodal_global_efficiency(s)
    print("// %s" % name)
    print("degree            %s" % fmt(degree(s)))
    print("strength          %s" % fmt(strength(s)))
    print("clustering        %s" % fmt(clustering(s)))
    print("local_efficiency  %s" % fmt(local_efficiency(s)))
    print("nodal_global      %s" % fmt(ne))
    print("global            %.7g" % (sum(ne) / len(ne) if len(ne) > 1 else 0.0))
    print("eigenvector       %s" % fmt(eigenvector_centrality(s)))
    print("tree              %s" % spanning_tree_edges(s))
    print("eigenvalues       %s" % fmt(sorted(np.linalg.eigvalsh(0.5 * (w + w.T)), reverse=True)))
    print()


def symmetric(n, entries):
    w = np.zeros((n, n))
    for (i, j), v in entries.items():
        w[i, j] = w[j, i] = v
    return w


if __name__ == "__main__":
    report("worked 4-node example", symmetric(4, {(0, 1): 0.8, (0, 2): 0.5, (0, 3): 0.2, (1, 2): 0.4, (2, 3): 0.9}))

    # Six nodes: a weighted 5-cycle with two chords, where the shortest path between neighbours often
    # goes around (so the subgraph distances differ from the direct lengths), and a pendant node 5.
    report("six-node chorded cycle", symmetric(6, {
        (0, 1): 0.9, (1, 2): 0.7, (2, 3): 0.8, (3, 4): 0.6, (0, 4): 0.95,
        (0, 2): 0.05, (1, 3): 0.1, (0, 3): 0.3, (4, 5): 0.5}))

    # Seven nodes, seeded uniform weights, dense but with a few absent pairs.
    rng = np.random.default_rng(7)
    w = np.triu(rng.uniform(0.05, 1.0, (7, 7)), 1)
    for i, j in [(0, 3), (1, 5), (2, 6), (4, 5)]:
        w[i, j] = 0.0
    w = w + w.T
    print("// matrix (row-major, %d nodes)" % w.shape[0])
    print("{" + ", ".join("%.9g" % v for v in w.flatten()) + "}")
    report("seeded seven-node graph", w)
