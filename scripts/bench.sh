#!/usr/bin/env bash
# Builds Dav and runs its benchmarks: time per stereo frame of the sample
# loop against its floor and the scalar reference (medians of 9 runs), then
# dav-render's memory and speed on long files.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh core
bash scripts/build.sh build
./build/bench/dav_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true \
  --benchmark_enable_random_interleaving=true "$@"
echo
bash bench/render-bench.sh build
