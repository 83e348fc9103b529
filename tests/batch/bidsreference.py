"""Independent reference values for the participant level, computed with nibabel, numpy and
scikit-learn: region means of a BOLD run through a label atlas (nearest neighbour through
world space), volume selections of its events table, every kind and estimator per selection,
and confound regression. Used by the test fixtures' scripts."""
import nibabel as nib
import numpy as np
from sklearn.covariance import LedoitWolf

KINDS = ("correlation", "partial_correlation", "covariance", "precision")
ESTIMATORS = ("empirical", "ledoit-wolf")


def resampled_labels(bold_img, atlas_img):
    atlas = np.asarray(atlas_img.dataobj).astype(np.int64)
    ijk = np.indices(bold_img.shape[:3]).reshape(3, -1)
    world = bold_img.affine @ np.vstack([ijk, np.ones(ijk.shape[1])])
    a = np.linalg.inv(atlas_img.affine) @ world
    idx = np.floor(a[:3] + 0.5).astype(np.int64)
    inside = np.all((idx >= 0) & (idx < np.array(atlas.shape[:3])[:, None]), axis=0)
    lab = np.zeros(ijk.shape[1], dtype=np.int64)
    lab[inside] = atlas[idx[0, inside], idx[1, inside], idx[2, inside]]
    return lab.reshape(bold_img.shape[:3], order="C")


def region_means(path, atlas_path, indices):
    """T x R means of the finite samples, voxel counts, non-finite sample counts."""
    bold_img = nib.load(path)
    data = bold_img.get_fdata(dtype=np.float64)
    T = data.shape[3]
    lab = resampled_labels(bold_img, nib.load(atlas_path))
    series, counts, nonfinite = [], [], []
    for index in indices:
        mask = lab == index
        values = data[mask]  # voxels x T
        counts.append(int(mask.sum()))
        finite = np.isfinite(values)
        nonfinite.append(int((~finite).sum()))
        with np.errstate(invalid="ignore"):
            s = np.where(finite, values, 0).sum(0) / finite.sum(0) if mask.any() else np.full(T, np.nan)
        series.append(s)
    return np.array(series).T, counts, nonfinite


def selections(events_path, tr, T):
    ev = np.genfromtxt(events_path, delimiter="\t", names=True, dtype=None, encoding="utf-8")
    ev = sorted(np.atleast_1d(ev), key=lambda e: e["onset"])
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
        # scikit-learn's estimator on standardised signals for correlation, as they are otherwise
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


def clean(series, confounds_path, columns, detrend):
    T = series.shape[0]
    c = np.genfromtxt(confounds_path, delimiter="\t", names=True, missing_values="n/a", filling_values=np.nan)
    cols = [np.asarray(c[name], float) for name in columns]
    cols = [np.where(np.isnan(v), np.nanmean(v), v) for v in cols]
    design = np.array([np.ones(T)] + ([np.arange(T, dtype=float)] if detrend else []) + cols).T
    out = series.copy()
    for r in range(series.shape[1]):
        if np.all(np.isfinite(series[:, r])):
            beta, *_ = np.linalg.lstsq(design, series[:, r], rcond=None)
            out[:, r] = series[:, r] - design @ beta
    return out


def listed(m):
    return [[None if not np.isfinite(v) else float(v) for v in row] for row in np.atleast_2d(m)]


def run_reference(bold_path, folder, stem, tr, atlas_path, indices, events_path, confounds=None):
    """The reference entry of one run; `confounds` = (path, columns) adds the cleaned series
    and their correlation (constant, linear trend and the columns removed)."""
    series, counts, nonfinite = region_means(bold_path, atlas_path, indices)
    sel = selections(events_path, tr, series.shape[0])
    entry = {"folder": folder, "stem": stem, "tr": tr, "series": listed(series), "voxelCounts": counts,
             "nonFinite": nonfinite, "ranges": {k: [int(v) for v in idx] for k, idx in sel.items()}, "matrices": {}}
    for kind in KINDS:
        for estimator in ESTIMATORS:
            for label, idx in sel.items():
                m, shrink = estimate(series[idx], kind, estimator)
                entry["matrices"][f"{kind}/{estimator}/{label}"] = {"matrix": listed(m), "shrinkage": shrink}
    if confounds:
        cleaned = clean(series, confounds[0], confounds[1], True)
        entry["cleaned"] = listed(cleaned)
        entry["cleanedCorrelation"] = listed(estimate(cleaned, "correlation", "empirical")[0])
    return entry
