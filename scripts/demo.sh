#!/usr/bin/env bash
# The newcomer's first command: sets up a Debian machine, builds Dav and
# renders the built-in demo into ./dav-demo (dry and wet files, a band table
# and a picture of the spectra).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh core
bash scripts/build.sh build
./build/tools/dav-render --demo
