#!/usr/bin/python3
"""Writes reference.json: seeded region series and what numpy and scikit-learn estimate
from them. Run with Debian's python3 (numpy, scikit-learn); the output is committed so the
tests need neither."""
import json
import sys

import numpy as np
from sklearn.covariance import EmpiricalCovariance, LedoitWolf


def series(rng, volumes, regions):
    # Two shared factors, region-specific scales and offsets: correlated, unequal variances.
    factors = rng.standard_normal((volumes, 2))
    loadings = rng.uniform(-0.8, 0.8, (2, regions))
    x = factors @ loadings + 0.7 * rng.standard_normal((volumes, regions))
    return x * rng.uniform(0.5, 20.0, regions) + rng.uniform(-5.0, 500.0, regions)


def partial(precision):
    d = 1.0 / np.sqrt(np.diag(precision))
    p = -precision * np.outer(d, d)
    np.fill_diagonal(p, 1.0)
    return p


def corr_from_cov(c):
    d = 1.0 / np.sqrt(np.diag(c))
    r = c * np.outer(d, d)
    np.fill_diagonal(r, 1.0)
    return r


def estimates(x):
    out = {}
    emp = EmpiricalCovariance().fit(x)
    cov = emp.covariance_
    assert np.allclose(cov, np.cov(x, rowvar=False, bias=True))
    out["empirical"] = {"covariance": cov, "correlation": np.corrcoef(x, rowvar=False)}
    if x.shape[0] >= x.shape[1] + 1:
        out["empirical"]["precision"] = emp.precision_
        out["empirical"]["partial_correlation"] = partial(emp.precision_)
    lw = LedoitWolf().fit(x)
    # Correlation: standardise each column first, then shrink.
    z = (x - x.mean(axis=0)) / x.std(axis=0)
    lwz = LedoitWolf().fit(z)
    out["ledoit-wolf"] = {
        "covariance": lw.covariance_,
        "precision": lw.precision_,
        "partial_correlation": partial(lw.precision_),
        "correlation": corr_from_cov(lwz.covariance_),
        "shrinkage": lw.shrinkage_,
        "shrinkage_correlation": lwz.shrinkage_,
    }
    return out


def tolist(d):
    return {k: (tolist(v) if isinstance(v, dict) else (v.tolist() if hasattr(v, "tolist") else v))
            for k, v in d.items()}


def main(path):
    rng = np.random.default_rng(20261213)
    cases = []
    for name, volumes, regions in [("long", 60, 5), ("short", 12, 8), ("fewer volumes than regions", 7, 9)]:
        x = series(rng, volumes, regions)
        cases.append({"name": name, "series": x.tolist(), "estimates": tolist(estimates(x))})

    # Cleaning: a constant, a linear trend and three confounds (one "n/a", mean-filled).
    volumes = 50
    t = np.arange(volumes, dtype=float)
    confounds = rng.standard_normal((volumes, 3)).cumsum(axis=0)
    y = rng.standard_normal((volumes, 4)) + 3.0 + 0.05 * t[:, None] + confounds @ rng.uniform(-1, 1, (3, 4))
    given = confounds.copy()
    given[0, 2] = np.nan
    filled = given.copy()
    filled[0, 2] = np.nanmean(given[:, 2])
    cleaning = {"series": y.tolist(), "confounds": [[None if np.isnan(v) else v for v in row] for row in given]}
    for detrend in (False, True):
        design = np.column_stack([np.ones(volumes)] + ([t] if detrend else []) + [filled])
        beta = np.linalg.lstsq(design, y, rcond=None)[0]
        cleaning["detrend" if detrend else "plain"] = (y - design @ beta).tolist()
    design = np.column_stack([np.ones(volumes), t])
    cleaning["trend only"] = (y - design @ np.linalg.lstsq(design, y, rcond=None)[0]).tolist()

    with open(path, "w") as f:
        json.dump({"cases": cases, "cleaning": cleaning}, f, indent=None, separators=(",", ":"))
        f.write("\n")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "reference.json")
