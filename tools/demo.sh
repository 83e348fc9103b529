#!/usr/bin/env bash
# The main job: demo data, then the simulated host with the plug-in loaded and the
# demo anatomical document open. With a display it is interactive; without one it
# runs a scripted tour through every window under Xvfb and saves a screenshot of each
# window and the exported files into out/demo/.
set -euo pipefail
BUILD=${1:?build dir}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT="$ROOT/out/demo"
DATA="$ROOT/out/demo-data"
# A fresh folder, so that nothing from an earlier run passes for this run's output.
rm -rf "$OUT"
mkdir -p "$OUT" "$DATA"

if [ -x "$BUILD/tools/demodata/varnholt-demodata" ]; then
  "$BUILD/tools/demodata/varnholt-demodata" "$DATA"
else
  printf 'VMR 256 256 256\n' > "$DATA/anatomy.vmr"
fi

ARGS=(--open "$DATA/anatomy.vmr" --load-plugin "$BUILD/plugin/libvarnholt.so" --execute)
HOST="$BUILD/host/app/morvane-sim"
if [ -n "${DISPLAY:-}" ] && [ -z "${VARNHOLT_HEADLESS:-}" ]; then
  exec "$HOST" "${ARGS[@]}"
fi
echo "demo: no display, running the scripted tour under Xvfb"
status=0
xvfb-run -a -s "-screen 0 1600x1000x24" "$HOST" "${ARGS[@]}" --tour "$OUT" 2>"$OUT/host-stderr.log" \
  | tee "$OUT/tour.log" || status=$?
echo "demo: screenshots and exported files are in $OUT (tour steps: $OUT/tour.log, host messages: $OUT/host-stderr.log)"
exit $status
