#!/usr/bin/env bash
# GStreamer's lv2 element, a host we did not write, takes the bundle as one
# stereo audio filter (through its port groups) and renders a float WAV file
# through it exactly as dav-render does, bit for bit: two settings at 44.1
# and 96 kHz, the listen switch against dav-render --air-only, and the
# bypass (enabled=0) against the input itself; and Dav Mono's element, one
# channel each way, on a mono file. Each pipeline is a new process, whose
# streaming thread starts the noise generator afresh.
# Usage: gstreamer.sh LV2_DIR DAV_RENDER FLOAT_COMPARE DAV_MODULE
set -euo pipefail
lv2dir=$(cd "$1" && pwd)
render=$2
compare=$3
module=$4
element=urn-dav-air-exciter  # GStreamer's name for the URI
mono_element=urn-dav-air-exciter-mono  # Dav Mono's
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# GStreamer finds bundles through LV2_PATH, and only when it scans: a fresh
# registry makes it scan this one.
export LV2_PATH=$lv2dir GST_REGISTRY=$work/registry.bin

info=$(gst-inspect-1.0 "$element" 2>&1) || { echo "GStreamer has no element $element:"; echo "$info"; exit 1; }
for expected in GstAudioFilter 'channels: 2' 'Author                   The Dav authors'; do
  grep -qF -- "$expected" <<<"$info" || { echo "gst-inspect-1.0 does not show: $expected"; echo "$info"; exit 1; }
done
info=$(gst-inspect-1.0 "$mono_element" 2>&1) || { echo "GStreamer has no element $mono_element:"; echo "$info"; exit 1; }
if ! grep -qF 'Long-name                Dav Mono' <<<"$info" || grep -qF 'channels: 2' <<<"$info"; then
  echo "$mono_element is not Dav Mono with one channel each way:"; echo "$info"; exit 1
fi

# ELEMENT PROPERTIES... : renders in.wav through the element into gst.wav.
gst() {
  local through=$1
  shift
  gst-launch-1.0 -q filesrc location="$work/in.wav" ! wavparse ! "$through" "$@" ! wavenc \
    ! filesink location="$work/gst.wav"
}
same() {
  if "$compare" same "$work/gst.wav" "$1"; then
    echo "same samples: $2"
  else
    echo "GStreamer differs: $2"
    failed=1
  fi
}

failed=0
for rate in 44100 96000; do
  sox -n -r "$rate" -c 2 -e floating-point -b 32 "$work/in.wav" synth 2 pinknoise synth 2 sine mix 440 gain -8
  for setting in "6500 -26 -26dB" "8000 -20 -20dB"; do
    read -r hz db amount <<<"$setting"
    gst "$element" freq="$hz" amount="$db"
    "$render" "$work/in.wav" "$work/ours.wav" --plugin "$module" --freq "${hz}Hz" --amount "$amount" --quiet
    same "$work/ours.wav" "$rate Hz, FREQ $hz Hz, AMOUNT $amount"
  done
  gst "$element" freq=7000 amount=-30 listen=true
  "$render" "$work/in.wav" "$work/ours.wav" --plugin "$module" --freq 7000Hz --amount -30dB --air-only --quiet
  same "$work/ours.wav" "$rate Hz, listening, against dav-render --air-only"
  gst "$element" freq=7000 amount=-20 enabled=0
  same "$work/in.wav" "$rate Hz, bypassed, against the input"
  # A mono file through Dav Mono's element, one channel each way, as
  # dav-render renders the file.
  sox -n -r "$rate" -c 1 -e floating-point -b 32 "$work/in.wav" synth 2 pinknoise synth 2 sine mix 440 gain -8
  gst "$mono_element" freq=6500 amount=-26
  "$render" "$work/in.wav" "$work/ours.wav" --plugin "$module" --freq 6500Hz --amount -26dB --quiet
  same "$work/ours.wav" "$rate Hz, a mono file through $mono_element, FREQ 6500 Hz, AMOUNT -26 dB"
done
exit $failed
