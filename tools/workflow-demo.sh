#!/usr/bin/env bash
# The demo BIDS dataset through the Snakemake workflow on this machine's cores:
# one participant-level job per subject, then the group level. The dataset is generated
# once and kept, so running the command again shows that finished subjects are not redone;
# delete a subject's folder under derivatives/ and run again to see it (and the group
# level) recomputed alone.
#   tools/workflow-demo.sh BUILD_DIR [CORES]
set -euo pipefail
BUILD=${1:?build dir}
CORES=${2:-$(nproc)}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "$BUILD" && pwd)
DEMO="$ROOT/out/workflow-demo"
mkdir -p "$DEMO"

# Generated again only when the generator changed since.
if [ ! -f "$DEMO/data/bids/participants.tsv" ] ||
   [ "$BUILD/tools/demodata/varnholt-demodata" -nt "$DEMO/data/bids/participants.tsv" ]; then
  rm -rf "$DEMO/data"
  "$BUILD/tools/demodata/varnholt-demodata" --bids "$DEMO/data"
fi
atlas=$(find "$DEMO/data/atlas" -maxdepth 1 \( -name '*.nii' -o -name '*.nii.gz' \) | sort | head -n 1)
labels=$(find "$DEMO/data/atlas" -maxdepth 1 -name '*.tsv' | sort | head -n 1)
[ -n "$atlas" ] || { echo "workflow-demo: no atlas image in $DEMO/data/atlas" >&2; exit 1; }

# The settings of this demo, on top of workflow/config.yaml.
cat > "$DEMO/config.yaml" <<YAML
bids_dir: data/bids
output_dir: derivatives/varnholt
log_dir: logs
engine: $BUILD/batch/varnholt-batch
participant:
  atlas: $atlas
  atlas_labels: $labels
  by: [run, condition]
  graph_measures: true
  # The planted group difference sits under motion and drift, as in real data: clean first.
  confounds: [trans_x, rot_z, framewise_displacement]
  detrend: true
group:
  group_column: group
  scope: run
YAML

status=0
snakemake -s "$ROOT/workflow/Snakefile" --directory "$DEMO" --configfile "$DEMO/config.yaml" \
  --cores "$CORES" --keep-going --show-failed-logs --printshellcmds || status=$?
echo
echo "workflow-demo: dataset    $DEMO/data/bids"
echo "workflow-demo: subjects   $DEMO/derivatives/varnholt/sub-*/"
echo "workflow-demo: group      $DEMO/derivatives/varnholt/group/"
echo "workflow-demo: job logs   $DEMO/logs/"
exit $status
