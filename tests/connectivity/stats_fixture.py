#!/usr/bin/python3
# Reference values for tst_stats, computed once in double precision with numpy and
# pasted into the test as rows. Inputs are short decimals so that they read exactly
# the same in C++. Run: /usr/bin/python3 tests/data/stats_fixture.py
import numpy as np

rng = np.random.default_rng(20240611)

def case(name, x):
    k = np.corrcoef(x)
    p = np.linalg.inv(k)
    d = np.sqrt(np.outer(np.diag(p), np.diag(p)))
    pc = -p / d
    c = np.cov(x)
    fmt = lambda m: ", ".join("%.9g" % v for v in np.asarray(m).ravel(order="C"))
    print('    QTest::newRow("%s") << %d << %d' % (name, x.shape[0], x.shape[1]))
    print("        << QVector<float>{%s}" % fmt(x))
    print("        << QVector<double>{%s}" % fmt(k))
    print("        << QVector<double>{%s}" % fmt(pc))
    print("        << QVector<double>{%s};" % fmt(c))

case("3x8 hand-picked", np.array([[1.5, 2.0, -0.5, 3.25, 4.0, 0.0, 1.0, 2.5],
                                   [0.5, 1.0, 0.25, 2.0, 3.5, -1.0, 0.75, 1.5],
                                   [3.0, -2.0, 1.0, 0.5, -1.5, 2.0, 0.0, -0.25]]))
# Mixed signs and scales: one region anti-correlated, one nearly independent.
base = np.round(rng.normal(size=30), 2)
x = np.vstack([base,
               np.round(-0.8 * base + 0.3 * rng.normal(size=30), 2),
               np.round(rng.normal(size=30), 2),
               np.round(100 + 5 * base + 2 * rng.normal(size=30), 2)])
case("4x30 mixed", x)
x = np.round(rng.normal(size=(6, 40)) + np.linspace(0, 1, 40), 2)
case("6x40 shared trend", x)
