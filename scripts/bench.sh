#!/usr/bin/env bash
# Builds Dav and runs its benchmarks: time per stereo frame of the sample
# loop against its floor and the scalar reference (medians of 9 runs), the
# loop at 44.1 kHz against the build before the band limit (the module of
# $DAV_BASELINE_COMMIT, built once, timed in the same process with the runs
# interleaved), the band limit's cost above 44.1 kHz, AMOUNT's cost at every
# rate, then dav-render's memory and speed on long files.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh core
bash scripts/build.sh build
# The last commit before the band limit and AMOUNT's constant-time change.
baseline_commit=${DAV_BASELINE_COMMIT:-4ba4c95}
baseline=build/baseline-$baseline_commit
if [ ! -f "$baseline/build/Dav.so" ]; then
  rm -rf "$baseline"
  mkdir -p "$baseline/source"
  git archive "$baseline_commit" | tar -x -C "$baseline/source"
  cmake -S "$baseline/source" -B "$baseline/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DDAV_BUILD_TESTS=OFF -DDAV_BUILD_TOOLS=OFF -DDAV_BUILD_BENCH=OFF >/dev/null
  cmake --build "$baseline/build" --target Dav >/dev/null
fi
DAV_BENCH_BASELINE=$baseline/build/Dav.so ./build/bench/dav_bench --benchmark_repetitions=9 \
  --benchmark_report_aggregates_only=true --benchmark_enable_random_interleaving=true "$@"
echo
bash bench/render-bench.sh build
