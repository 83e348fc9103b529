#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each for a fixed time.
#   tools/fuzz.sh [seconds per target, default 600]
# Everything it writes goes under out/: the build, each target's corpus, and the inputs
# that crashed (out/fuzz/artifacts/<target>/). A crash worth keeping is copied into
# tests/fuzz/seeds/<target>/, where every ordinary build replays it as a test.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
SECONDS_EACH=${1:-600}
BUILD="$ROOT/out/build-fuzz"
"$ROOT/tools/setup.sh"
if [ ! -f "$BUILD/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVARNHOLT_FUZZ=ON -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
fi
targets=$(cd "$BUILD" && ninja -t targets all | grep -oE '^fuzz_[a-z]+_?[a-z]*: phony' | grep -v autogen | cut -d: -f1 | sort -u)
cmake --build "$BUILD" -j "$(nproc)" --target $targets
mkdir -p "$ROOT/out/fuzz"
for t in $targets; do
  corpus="$ROOT/out/fuzz/corpus-$t"
  mkdir -p "$corpus"
  seeds="$ROOT/tests/fuzz/seeds/${t#fuzz_}"
  artifacts="$ROOT/out/fuzz/artifacts/$t"
  mkdir -p "$artifacts"
  echo "=== $t for ${SECONDS_EACH}s"
  ASAN_OPTIONS=detect_leaks=1 "$BUILD/tests/fuzz/$t" -max_total_time="$SECONDS_EACH" -print_final_stats=1 \
    -max_len=65536 -rss_limit_mb=4096 -artifact_prefix="$artifacts/" "$corpus" $( [ -d "$seeds" ] && echo "$seeds" ) 2>&1 \
    | grep -E "stat::number_of_executed_units|stat::peak_rss|ERROR|SUMMARY|Done" || true
done
