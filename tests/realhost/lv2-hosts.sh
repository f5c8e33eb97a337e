#!/usr/bin/env bash
# The LV2 bundle as hosts we did not write see it: its Turtle validated
# against the LV2 schemas, lv2info's view of its ports, and lv2apply
# processing a stereo float file exactly as dav-render does, bit for bit,
# for several settings and rates, and listening as dav-render --air-only
# (each a new process, so both start the noise generator afresh); and Dav
# Mono the same on a mono float file, which dav-render renders through the
# stereo module with its one channel on both inputs, keeping the left.
# Usage: lv2-hosts.sh LV2_DIR DAV_RENDER FLOAT_COMPARE DAV_MODULE URI MONO_URI
set -euo pipefail
lv2dir=$(cd "$1" && pwd)
render=$2
compare=$3
module=$4
uri=$5
mono_uri=$6
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LV2_PATH=$lv2dir

schemas=$(find /usr/lib/lv2/core.lv2 /usr/lib/lv2/units.lv2 /usr/lib/lv2/schemas.lv2 /usr/lib/lv2/port-groups.lv2 \
  /usr/lib/lv2/presets.lv2 -name '*.ttl')
# shellcheck disable=SC2086
sord_validate $schemas "$lv2dir"/Dav.lv2/*.ttl

info=$(lv2info "$uri")
for expected in 'Name:              Dav' 'Author:            The Dav authors' 'Symbol:      freq' \
                'Name:        FREQ (Hz)' 'Minimum:     5000.000000' 'Maximum:     8000.000000' \
                'Symbol:      amount' 'Name:        AMOUNT (dB)' 'Minimum:     -70.000000' 'Maximum:     -20.000000' \
                'Symbol:      out_r' 'Group:       urn:dav:air-exciter#out' \
                'Designation: http://lv2plug.in/ns/ext/port-groups#right' 'Symbol:      enabled' \
                'Designation: http://lv2plug.in/ns/lv2core#enabled' 'Symbol:      listen' 'Symbol:      air_level' 'Symbol:      high_level' \
                'Touch of air' 'Airy vocal' 'Acoustic sparkle' 'Dull recording' 'Most air'; do
  grep -qF -- "$expected" <<<"$info" || { echo "lv2info does not show: $expected"; echo "$info"; exit 1; }
done
# A scale point makes GStreamer take only the points: AMOUNT -26 would fail.
if grep -qF 'Scale Points' <<<"$info"; then echo "a port has scale points"; echo "$info"; exit 1; fi
# Dav Mono: one audio port each way, the same controls and presets.
info=$(lv2info "$mono_uri")
for expected in 'Name:              Dav Mono' 'Author:            The Dav authors' 'Symbol:      in' \
                'Symbol:      out' 'Symbol:      freq' 'Minimum:     5000.000000' 'Symbol:      amount' \
                'Symbol:      enabled' 'Designation: http://lv2plug.in/ns/lv2core#enabled' 'Symbol:      listen' \
                'Symbol:      air_level' 'Symbol:      high_level' 'Touch of air' 'Most air'; do
  grep -qF -- "$expected" <<<"$info" || { echo "lv2info does not show: $expected"; echo "$info"; exit 1; }
done
if [ "$(grep -c 'lv2core#AudioPort' <<<"$info")" != 2 ] || grep -qF 'Scale Points' <<<"$info"; then
  echo "Dav Mono has not one audio port each way, or has scale points"; echo "$info"; exit 1
fi

failed=0
for rate in 44100 96000; do
  for plugin in "2 $uri" "1 $mono_uri"; do
    read -r channels plugin_uri <<<"$plugin"
    sox -n -r "$rate" -c "$channels" -e floating-point -b 32 "$work/in.wav" synth 2 pinknoise synth 2 sine mix 440 \
      gain -8
    # The last two hold values no float holds exactly, as a host's float control
    # and a level typed as text must give the same sound.
    for setting in "5000 -70 off" "6500 -26 -26dB" "8000 -20 -20dB" "7321 -33.5 -33.5dB" "6123.4 -33.3 -33.3dB" \
      "7777.7 -69.99 -69.99dB"; do
      read -r hz db amount <<<"$setting"
      lv2apply -i "$work/in.wav" -o "$work/lv2.wav" -c freq "$hz" -c amount "$db" "$plugin_uri"
      "$render" "$work/in.wav" "$work/ours.wav" --plugin "$module" --freq "${hz}Hz" --amount "$amount" --quiet
      if "$compare" same "$work/lv2.wav" "$work/ours.wav"; then
        echo "same samples: $plugin_uri, $rate Hz, FREQ $hz Hz, AMOUNT $amount"
      else
        echo "lv2apply and dav-render differ: $plugin_uri, $rate Hz, FREQ $hz Hz, AMOUNT $amount"
        failed=1
      fi
    done
    lv2apply -i "$work/in.wav" -o "$work/lv2.wav" -c freq 6000 -c amount -24 -c listen 1 "$plugin_uri"
    "$render" "$work/in.wav" "$work/ours.wav" --plugin "$module" --freq 6000Hz --amount -24dB --air-only --quiet
    if "$compare" same "$work/lv2.wav" "$work/ours.wav"; then
      echo "same samples: $plugin_uri, $rate Hz, listening, as dav-render --air-only"
    else
      echo "lv2apply listening and dav-render --air-only differ: $plugin_uri, $rate Hz"
      failed=1
    fi
  done
done
exit $failed
