#!/usr/bin/env bash
# FFmpeg's lv2 filter, with the command line README gives, renders a float
# WAV file through the bundle exactly as dav-render does, bit for bit: FREQ
# and AMOUNT set (also through mpv), the listen switch against dav-render
# --air-only, and the bypass (enabled=0) against the input itself, at 44.1
# and 96 kHz; and a mono file through Dav Mono, as README names it. Each
# ffmpeg is a new process, whose filter thread starts the noise afresh.
# Usage: ffmpeg.sh BUILD
set -euo pipefail
build=$(cd "$1" && pwd)
render=$build/tools/dav-render
compare=$build/tests/float-compare
module=$build/Dav.so
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# FFmpeg finds bundles through lilv, as every LV2 host does.
export LV2_PATH=$build/lib/lv2

passed=0
failed=0
check() {
  if "$compare" same "$work/ffmpeg.wav" "$1" >"$work/compare.log"; then
    echo "same samples: $2"
    passed=$((passed + 1))
  else
    echo "FFmpeg differs: $2"
    cat "$work/compare.log" "$work/ffmpeg.log"
    failed=$((failed + 1))
  fi
}
# FILTER: renders in.wav through it into ffmpeg.wav, as 32-bit float.
ffmpeg_af() {
  rm -f "$work/ffmpeg.wav"
  if ! timeout 60 ffmpeg -nostdin -hide_banner -loglevel error -i "$work/in.wav" -af "$1" -c:a pcm_f32le \
       "$work/ffmpeg.wav" >"$work/ffmpeg.log" 2>&1; then
    echo "ffmpeg failed with -af $1:"
    cat "$work/ffmpeg.log"
    exit 1
  fi
}
ours() {
  timeout 60 "$render" "$work/in.wav" "$work/ours.wav" --plugin "$module" --quiet "$@"
}

for rate in 44100 96000; do
  sox -n -r "$rate" -c 2 -e floating-point -b 32 "$work/in.wav" synth 2 pinknoise synth 2 sine mix 440 gain -8
  # Word for word as README gives it: the URI's colons escaped once for
  # the filter graph and once for the option.
  ffmpeg_af 'lv2=p=urn\\:dav\\:air-exciter:c=freq=6500|amount=-26'
  ours --freq 6500Hz --amount -26dB
  check "$work/ours.wav" "$rate Hz, FREQ 6500 Hz, AMOUNT -26 dB"
  # mpv, which plays through FFmpeg's filters, with README's line for it,
  # writing what it would play to a file.
  rm -f "$work/ffmpeg.wav"
  timeout 60 mpv --no-config --really-quiet --no-video --ao=pcm --ao-pcm-file="$work/ffmpeg.wav" --audio-format=float \
    --af='lavfi=[lv2=p=urn\\:dav\\:air-exciter:c=freq=6500|amount=-26]' "$work/in.wav" >"$work/ffmpeg.log" 2>&1 ||
    { echo "mpv failed:"; cat "$work/ffmpeg.log"; exit 1; }
  check "$work/ours.wav" "$rate Hz, through mpv, FREQ 6500 Hz, AMOUNT -26 dB"
  ffmpeg_af 'lv2=p=urn\\:dav\\:air-exciter:c=freq=7000|amount=-30|listen=1'
  ours --freq 7000Hz --amount -30dB --air-only
  check "$work/ours.wav" "$rate Hz, listening, against dav-render --air-only"
  ffmpeg_af 'lv2=p=urn\\:dav\\:air-exciter:c=freq=7000|amount=-20|enabled=0'
  check "$work/in.wav" "$rate Hz, bypassed, against the input"
  # A mono file through Dav Mono, as README says to name it: a mono file
  # out, as dav-render renders it (the compare holds the channel count too).
  sox -n -r "$rate" -c 1 -e floating-point -b 32 "$work/in.wav" synth 2 pinknoise synth 2 sine mix 440 gain -8
  ffmpeg_af 'lv2=p=urn\\:dav\\:air-exciter-mono:c=freq=6500|amount=-26'
  ours --freq 6500Hz --amount -26dB
  check "$work/ours.wav" "$rate Hz, a mono file through Dav Mono, FREQ 6500 Hz, AMOUNT -26 dB"
done
echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
