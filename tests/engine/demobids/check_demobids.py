#!/usr/bin/python3
"""Runs the demo generator's BIDS mode into a fresh folder and checks the dataset with
independent readers (nibabel, numpy): every file is there and reads back as described,
and the region series carry the planted group difference on the planted edges only."""
import csv
import json
import subprocess
import sys
import tempfile
from pathlib import Path

import nibabel as nib
import numpy as np

failures = []


def check(ok, message):
    if not ok:
        failures.append(message)
    return ok


def read_tsv(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f, delimiter="\t"))


def region_series(bold, atlas_img, indices):
    """Nearest-neighbour labels in the BOLD grid through both affines, then the mean of
    each label's voxels per volume (volumes x regions)."""
    shape = bold.shape[:3]
    ijk = np.indices(shape).reshape(3, -1)
    world = bold.affine @ np.vstack([ijk, np.ones(ijk.shape[1])])
    a = np.rint(np.linalg.inv(atlas_img.affine) @ world)[:3].astype(int)
    labels_data = np.asarray(atlas_img.dataobj)
    inside = np.all((a >= 0) & (a < np.array(labels_data.shape)[:, None]), axis=0)
    labels = np.zeros(ijk.shape[1], dtype=int)
    labels[inside] = labels_data[a[0, inside], a[1, inside], a[2, inside]]
    data = bold.get_fdata(dtype=np.float64).reshape(-1, bold.shape[3])  # C order, as ijk above
    return np.column_stack([data[labels == i].mean(axis=0) for i in indices]), np.array(
        [np.count_nonzero(labels == i) for i in indices])


def main(generator):
    with tempfile.TemporaryDirectory() as tmp:
        out = Path(tmp)
        subprocess.run([generator, "--bids", str(out)], check=True, stdout=subprocess.DEVNULL)
        bids, atlas_dir = out / "bids", out / "atlas"
        truth = json.loads((out / "ground_truth.json").read_text())

        description = json.loads((bids / "dataset_description.json").read_text())
        check(description.get("BIDSVersion") and description.get("Name"), "dataset_description lacks fields")
        task = json.loads((bids / "task-objects_bold.json").read_text())
        check(task.get("RepetitionTime") == 2.0, "task sidecar TR")

        participants = read_tsv(bids / "participants.tsv")
        groups = {}
        for row in participants:
            groups.setdefault(row["group"], []).append(row["participant_id"][4:])
        check(sorted(groups) == ["control", "patient"], f"groups {sorted(groups)}")
        check(all(len(v) >= 12 for v in groups.values()), "fewer than 12 subjects in a group")
        check(groups == truth["groups"], "participants.tsv and ground truth disagree on groups")

        dseg = read_tsv(atlas_dir / "atlas-demo_dseg.tsv")
        indices = [int(r["index"]) for r in dseg]
        names = [r["name"] for r in dseg]
        check(names == [r["name"] for r in truth["regions"]], "dseg names differ from the ground truth")
        atlas = nib.load(atlas_dir / "atlas-demo_dseg.nii.gz")
        check(np.allclose(atlas.header.get_zooms()[:3], 2.0), "atlas is not on a 2 mm grid")
        check(set(np.unique(np.asarray(atlas.dataobj))) == {0, *indices}, "atlas labels differ from dseg.tsv")

        special = {k: v[4:] for k, v in truth["special_runs"].items()}
        z = {"control": [], "patient": []}
        faces_minus_houses = []
        cleaned_error, raw_error = [], []
        for subject in sorted(truth["groups"]["control"] + truth["groups"]["patient"]):
            func = bids / f"sub-{subject}" / "func"
            stem = f"sub-{subject}_task-objects"
            gz, nii = func / f"{stem}_bold.nii.gz", func / f"{stem}_bold.nii"
            plain = subject == special["nii"]
            if not check(nii.exists() == plain and gz.exists() != plain, f"sub-{subject}: .nii/.nii.gz layout"):
                continue
            bold = nib.load(nii if plain else gz)
            tr = truth["repetition_time"].get(f"sub-{subject}", truth["repetition_time"]["default"])
            check(bold.shape == (18, 22, 18, truth["volumes"]), f"sub-{subject}: shape {bold.shape}")
            check(np.allclose(bold.header.get_zooms(), (3, 3, 3, tr)), f"sub-{subject}: zooms")
            check(isinstance(bold, nib.Nifti2Image) == (subject == special["nifti2"]), f"sub-{subject}: NIfTI version")
            if subject == special["int16_scaled"]:
                check(bold.get_data_dtype() == np.int16 and bold.dataobj.slope not in (0, 1),
                      f"sub-{subject}: not int16 with a scale")
            else:
                check(bold.get_data_dtype() == np.float32, f"sub-{subject}: not float32")
            sidecar = json.loads((func / f"{stem}_bold.json").read_text())
            check(sidecar.get("RepetitionTime", task["RepetitionTime"]) == tr, f"sub-{subject}: sidecar TR")

            events = read_tsv(func / f"{stem}_events.tsv")
            check({e["trial_type"] for e in events} == {"faces", "houses"}, f"sub-{subject}: conditions")
            volumes = np.arange(truth["volumes"]) * tr
            def in_condition(name):
                mask = np.zeros(truth["volumes"], bool)
                for e in events:
                    if e["trial_type"] == name:
                        onset, duration = float(e["onset"]), float(e["duration"])
                        mask |= (onset <= volumes) & (volumes < onset + duration)
                return mask
            faces, houses = in_condition("faces"), in_condition("houses")
            check(faces.sum() == truth["faces_volumes"], f"sub-{subject}: faces volumes {faces.sum()}")

            confounds_text = (func / f"{stem}_desc-confounds_timeseries.tsv").read_text()
            check(confounds_text.count("n/a") == 1, f"sub-{subject}: confounds should hold one n/a")
            confounds = read_tsv(func / f"{stem}_desc-confounds_timeseries.tsv")
            check(len(confounds) == truth["volumes"], f"sub-{subject}: confound rows")

            series, counts = region_series(bold, atlas, indices)
            check(list(counts) == [r["bold_voxels"] for r in truth["regions"]], f"sub-{subject}: voxel counts {counts}")
            group = "patient" if subject in truth["groups"]["patient"] else "control"
            r = np.corrcoef(series, rowvar=False)
            z[group].append(np.arctanh(np.clip(r, -0.999999, 0.999999)))
            i, j = (names.index(n) for n in truth["condition_edge"]["regions"])
            faces_minus_houses.append(np.corrcoef(series[faces], rowvar=False)[i, j]
                                      - np.corrcoef(series[houses], rowvar=False)[i, j])
            # Removing the confound and the trend brings the estimate to the ground truth.
            columns = {k: np.array([np.nan if row[k] == "n/a" else float(row[k]) for row in confounds])
                       for k in confounds[0]}
            design = [np.ones(truth["volumes"]), np.arange(truth["volumes"], dtype=float)]
            for values in columns.values():
                design.append(np.where(np.isnan(values), np.nanmean(values), values))
            design = np.column_stack(design)
            residual = series - design @ np.linalg.lstsq(design, series, rcond=None)[0]
            expected = np.array(truth["correlation"][group]["run"])
            off = ~np.eye(len(names), dtype=bool)
            cleaned_error.append(np.abs(np.corrcoef(residual, rowvar=False) - expected)[off].mean())
            raw_error.append(np.abs(r - expected)[off].mean())

        diff = np.mean(z["patient"], axis=0) - np.mean(z["control"], axis=0)
        planted = {tuple(sorted((names.index(a), names.index(b)))) for a, b in truth["planted_edges"]}
        expected_diff = np.array(truth["correlation"]["patient"]["run"]) - np.array(truth["correlation"]["control"]["run"])
        for a in range(len(names)):
            for b in range(a + 1, len(names)):
                if (a, b) in planted:
                    check(expected_diff[a, b] > 0.2, f"ground truth: planted edge {names[a]}-{names[b]} without a difference")
                    check(diff[a, b] > 0.15, f"planted edge {names[a]}-{names[b]}: group difference {diff[a, b]:.3f}")
                else:
                    check(abs(expected_diff[a, b]) < 1e-12, f"ground truth: edge {names[a]}-{names[b]} differs")
                    check(abs(diff[a, b]) < 0.12, f"edge {names[a]}-{names[b]}: spurious difference {diff[a, b]:.3f}")
        check(np.mean(faces_minus_houses) > 0.2, f"condition edge: faces - houses {np.mean(faces_minus_houses):.3f}")
        check(np.mean(cleaned_error) < 0.08 and np.mean(cleaned_error) < 0.5 * np.mean(raw_error),
              f"cleaned series off the truth by {np.mean(cleaned_error):.3f} (raw {np.mean(raw_error):.3f})")
        print(f"planted difference (Fisher z): {[round(diff[a, b], 3) for a, b in sorted(planted)]}; "
              f"largest other {max(abs(diff[a, b]) for a in range(len(names)) for b in range(a + 1, len(names)) if (a, b) not in planted):.3f}; "
              f"faces - houses {np.mean(faces_minus_houses):.3f}; truth error raw {np.mean(raw_error):.3f}, "
              f"cleaned {np.mean(cleaned_error):.3f}")

    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
