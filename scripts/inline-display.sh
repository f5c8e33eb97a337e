#!/usr/bin/env bash
# Draws the LV2 face's inline display, the picture Ardour shows in a mixer
# strip, for the built-in demo (dav-render --demo) at Dav's demo setting,
# as the demo's last seconds leave it: a narrow strip (1:1), a middling and
# a wide one, each at twice its size, side by side in docs/inline-display.png.
# Needs liblilv-dev (the picture tool hosts the bundle through lilv) and
# imagemagick (convert).
# Usage: scripts/inline-display.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
if [[ ! -f $build/CMakeCache.txt ]]; then
  generator=()
  command -v ninja >/dev/null && generator=(-G Ninja)
  cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --parallel "$(nproc)" --target dav-render Dav dav_lv2 dav-inline-picture
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/tools/dav-render" --demo="$work/demo" >"$work/demo.txt"
read -r freq amount < <(sed -n 's/.*FREQ \([0-9.]*\) Hz, AMOUNT \(-\{0,1\}[0-9.]*\) dB.*/\1 \2/p' "$work/demo.txt")
[[ -n ${amount:-} ]] || { echo "the demo names no setting:"; cat "$work/demo.txt"; exit 1; } >&2
sizes=(64x64 120x40 400x100)
"$build/tools/dav-inline-picture" "$build/lib/lv2/Dav.lv2" "$work/demo/dav-demo-dry.wav" "$freq" "$amount" \
  "${sizes[@]}" "$work/strip"
pictures=()
for size in "${sizes[@]}"; do
  pictures+=("(" "$work/strip-$size.ppm" -filter point -resize 200% -bordercolor '#2a2d33' -border 12 ")")
done
# No time stamps, so that the same picture gives the same file. Written
# beside the old picture and renamed over it, so that a failed run leaves
# the old one whole.
partial=$(mktemp docs/.inline-display.png.XXXXXX)
trap 'rm -rf "$work" "$partial"' EXIT
convert -background '#2a2d33' "${pictures[@]}" -gravity south +append -strip \
  -define png:exclude-chunks=date,time "png:$partial"
chmod 644 "$partial"
mv -f "$partial" docs/inline-display.png
echo "wrote docs/inline-display.png (FREQ $freq Hz, AMOUNT $amount dB)"
