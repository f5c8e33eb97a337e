#!/usr/bin/env bash
# Measures the air Dav adds at 48 to 768 kHz against 44.1 kHz: per
# third-octave band, above 24 kHz, the loudness it adds and the output's true
# peaks (the tables in README), and redraws docs/air-by-rate.svg.
# Usage: bench/air-by-rate.sh [BUILD_DIR] [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
bash scripts/build.sh "$build" >/dev/null
"$build/bench/air_by_rate" "${2:-10}" docs/air-by-rate.svg
