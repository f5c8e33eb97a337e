#!/usr/bin/env bash
# Ardour 7.3, headless, as a VST 3 host: the Dav.vst3 bundle a build made,
# in sessions saved, closed and loaded again before their export, holds to
# dav-render bit for bit at AMOUNT off, at four settings in Hz and dB and
# with a preset chosen from Ardour's list (ardour-render.sh's vst3 kind).
# Ardour missing fails, as a host that did not run proves nothing. Ends
# with "N passed, 0 failed", a pass for each render that matched.
# Usage: ardour-vst3.sh BUILD
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
lua_tool=$(command -v ardour7-lua || true)
scanner=/usr/lib/ardour7/ardour-vst3-scanner
if [ -z "$lua_tool" ] || [ ! -x "$scanner" ]; then
  echo "Ardour 7 is not installed (ardour7-lua and $scanner): scripts/setup.sh installs it"
  exit 1
fi
for built in tools/dav-render tests/float-compare Dav.so lib/vst3/Dav.vst3; do
  [ -e "$build/$built" ] || { echo "the build has no $built"; exit 1; }
done
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
bash "$here/ardour-render.sh" "$lua_tool" "$build/tools/dav-render" "$build/tests/float-compare" "$build/Dav.so" \
  vst3 "$build/lib/vst3/Dav.vst3" "$scanner" 2>&1 | tee "$log" || status=$?
passed=$(grep -c '^matches dav-render: ' "$log" || true)
if [ "$status" -ne 0 ]; then
  echo "Ardour's VST 3 run stopped short (status $status) after $passed matching renders"
  exit 1
fi
echo "$passed passed, 0 failed"
