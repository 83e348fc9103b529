#!/usr/bin/env bash
# The headless engine on the demo BIDS dataset: writes out/batch-demo/{bids,atlas,ground_truth.json}
# with varnholt-demodata, then runs the participant level into out/batch-demo/derivatives and
# the group level (control vs patient) into out/batch-demo/derivatives/group.
# usage: tools/batch-demo.sh BUILD_DIR [extra varnholt-batch options]
set -euo pipefail
build=$1; shift
root=$(cd "$(dirname "$0")/.." && pwd)
demo="$root/out/batch-demo"
rm -rf "$demo"
mkdir -p "$demo"
"$build/tools/demodata/varnholt-demodata" --bids "$demo"
status=0
"$build/batch/varnholt-batch" "$demo/bids" "$demo/derivatives" participant \
  --atlas "$demo/atlas/atlas-demo_dseg.nii.gz" --atlas-labels "$demo/atlas/atlas-demo_dseg.tsv" \
  --by run --by condition --spanning-tree --graph-measures \
  --confounds trans_x,rot_z,framewise_displacement --detrend --threads 2 "$@" || status=$?
if [ $status -eq 0 ]; then
  "$build/batch/varnholt-batch" "$demo/bids" "$demo/derivatives" group \
    --group-column group --contrast control,patient --seed 1 --threads 2 || status=$?
fi
echo
echo "BIDS dataset:   $demo/bids (ground truth: $demo/ground_truth.json)"
echo "Derivatives:    $demo/derivatives ($(find "$demo/derivatives" -name '*_relmat.tsv' | wc -l) relmats)"
echo "One subject:    $demo/derivatives/sub-01/func/"
find "$demo/derivatives/sub-01/func" -name '*.tsv' -printf '                %f\n' 2>/dev/null | sort | head -12
echo "Group level:    $demo/derivatives/group/ (distances, edgestats, nbs.json, graphstats)"
exit $status
