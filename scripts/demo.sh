#!/usr/bin/env bash
# The newcomer's first command: sets up a Debian machine, builds what the
# demo needs (dav-render and the Dav.so it loads; the tests and benchmarks
# wait for scripts/test.sh or a full build) and renders the built-in demo
# into ./dav-demo (dry and wet files, a band table and a picture of the
# spectra).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh core
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S . -B build "${generator[@]}" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --parallel "$(nproc)" --target dav-render Dav
./build/tools/dav-render --demo
