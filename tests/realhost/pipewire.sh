#!/usr/bin/env bash
# PipeWire's filter-chain, as a desktop runs it: a private PipeWire daemon
# (the dummy driver, no session manager) reads examples/pipewire/dav-air.conf,
# the file users copy, through its own pipewire.conf.d, and shows the sink
# "Dav air". pw-cat plays a float file into it and records what the filter
# puts out: the same bits as dav-render with the fragment's FREQ and AMOUNT,
# once dav-render, too, first runs the silence the filter ran (found in
# whole quanta, as the Ardour test finds its pre-roll). Without the plug-in,
# the same fragment lets PipeWire start all the same.
# Usage: pipewire.sh BUILD
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
fragment=$here/../../examples/pipewire/dav-air.conf
render=$build/tools/dav-render
compare=$build/tests/float-compare
module=$build/Dav.so
rate=48000
# The largest quantum: a cycle of 170 ms, so that pw-cat, a client without
# real-time priority, keeps up on a busy machine (one that misses a cycle
# loses it from the recording).
quantum=8192
work=$(mktemp -d)
daemon=""
players=()
cleanup() {
  local pid
  for pid in "${players[@]}" $daemon; do kill "$pid" 2>/dev/null || true; done
  for pid in "${players[@]}" $daemon; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
passed=0
fail() {
  echo "FAILED: $*"
  echo "--- PipeWire's log:"; cat "$work/daemon.log" 2>/dev/null || true
  for log in "$work"/pw-cat-*.log; do [ -f "$log" ] && { echo "--- ${log##*/}:"; cat "$log"; }; done
  exit 1
}

# The daemon's settings are the system's pipewire.conf with the fragment
# beside it, as on a desktop; its socket and config live in the test folder.
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run PIPEWIRE_RUNTIME_DIR=$work/run
export LV2_PATH=$build/lib/lv2
unset PIPEWIRE_REMOTE PIPEWIRE_CONFIG_DIR PIPEWIRE_CONFIG_NAME
mkdir -p "$XDG_CONFIG_HOME/pipewire/pipewire.conf.d" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
cp "$fragment" "$XDG_CONFIG_HOME/pipewire/pipewire.conf.d/"
read -r freq amount < <(awk -F= '/"freq"/ {f = $2} /"amount"/ {a = $2} END {print f + 0, a + 0}' "$fragment")
echo "the fragment sets FREQ $freq Hz, AMOUNT $amount dB"

# Waits (a few seconds at most) until COMMAND... succeeds.
await() {
  local _
  for _ in $(seq 100); do "$@" >/dev/null 2>&1 && return 0; sleep 0.05; done
  return 1
}
node_id() {
  timeout 5 pw-cli ls Node | awk -v name="node.name = \"$1\"" '$1 == "id" {id = $2 + 0} index($0, name) {print id; exit}' |
    grep .
}
# Streams get their ports only once a session manager sets their port
# layout; here the test does, in plain channel-per-port mode.
ports() {
  local id
  id=$(node_id "$1") || fail "no node $1"
  timeout 5 pw-cli set-param "$id" PortConfig "{ direction: $2, mode: dsp, monitor: false, control: false,
    format: { mediaType: audio, mediaSubtype: raw, format: F32P, rate: $rate, channels: 2, position: [ FL FR ] } }" \
    >/dev/null 2>&1 || true
  await has_port "$1:${3}_FR" || fail "$1 has no ports"
}
has_port() { timeout 5 pw-link -io | grep -qx "$1"; }
link() {
  local channel
  for channel in FL FR; do
    timeout 5 pw-link "${@:3}" "$1_$channel" "$2_$channel" || fail "cannot link $1_$channel to $2_$channel"
  done
}

timeout 300 pipewire >"$work/daemon.log" 2>&1 &
daemon=$!
await node_id dav_air.output || fail "PipeWire did not load the fragment's filter (no node dav_air.output)"
description=$(timeout 5 pw-cli info "$(node_id dav_air)" | sed -n 's/.*node.description = "\(.*\)"/\1/p')
[ "$description" = "Dav air" ] || fail "the sink is named \"$description\", not \"Dav air\""
echo "PipeWire shows the sink \"Dav air\""
passed=$((passed + 1))
timeout 5 pw-metadata -n settings 0 clock.force-quantum $quantum >/dev/null

# Two different channels, loud throughout, then a quantum of silence, as
# pw-cat drops its last partial quantum. Silence first too, while the player
# stream starts.
sox -n -r $rate -c 2 -e floating-point -b 32 "$work/in.wav" synth 3 pinknoise synth 3 sine mix 440 gain -8 \
  pad 0 ${quantum}s
frames=$(soxi -s "$work/in.wav")
lead=$((2 * quantum))
"$compare" pad "$work/in.wav" "$work/played.wav" $lead

# Each pw-link takes effect a cycle or more after the one before. So the
# recorder's links and the player's right channel are passive, and only the
# left channel's link, the last, sets the graph going: from the filter's
# first cycle on, both channels go in and both come out to the recorder.
timeout 60 pw-cat --record --target 0 --rate $rate --channels 2 --format f32 --latency $quantum \
  -P '{ node.name = dav-test-record }' "$work/host.wav" >"$work/pw-cat-record.log" 2>&1 &
players+=($!)
recorder=$!
await node_id dav-test-record || fail "pw-cat --record made no node"
ports dav_air.output Output output
ports dav-test-record Input input
ports dav_air Input playback
link dav_air.output:output dav-test-record:input --passive

timeout 60 pw-cat --playback --target 0 --latency $quantum -P '{ node.name = dav-test-play }' "$work/played.wav" \
  >"$work/pw-cat-play.log" 2>&1 &
players+=($!)
player=$!
await node_id dav-test-play || fail "pw-cat --playback made no node"
ports dav-test-play Output output
timeout 5 pw-link --passive dav-test-play:output_FR dav_air:playback_FR || fail "cannot link FR"
timeout 5 pw-link dav-test-play:output_FL dav_air:playback_FL || fail "cannot link FL"
wait $player || fail "pw-cat --playback failed"
sleep 0.5
kill -INT $recorder
wait $recorder || true
[ -s "$work/host.wav" ] || fail "pw-cat recorded nothing"
recorded=$(soxi -s "$work/host.wav" 2>/dev/null)

# The filter ran the file's leading silence and the cycles before the
# player's first data, all in whole quanta; the recording starts with the
# filter's first cycle or, now and then, a cycle later.
compared=$((frames - quantum))  # the file without its padding quantum
found=-1
limit=32
for ((first = 0; first < limit && found < 0; first += 8)); do
  rm -rf "$work/try" "$work/tried"
  mkdir "$work/try" "$work/tried"
  for ((k = first; k < first + 8; k++)); do "$compare" pad "$work/in.wav" "$work/try/$k.wav" $((k * quantum)); done
  timeout 120 "$render" -q --plugin "$module" --freq "${freq}Hz" --amount "${amount}dB" -o "$work/tried" "$work"/try/*.wav ||
    fail "dav-render failed"
  for ((k = first; k < first + 8 && found < 0; k++)); do
    for ((late = 0; late <= k; late++)); do
      length=$(((k - late) * quantum + compared))
      if [ "$recorded" -ge $length ] &&
         "$compare" shifted "$work/host.wav" "$work/tried/$k.wav" $((late * quantum)) $length >/dev/null; then
        found=$k
        break
      fi
    done
  done
done
if [ $found -lt 0 ]; then
  "$compare" pad "$work/in.wav" "$work/padded.wav" $lead
  "$render" -q --plugin "$module" --freq "${freq}Hz" --amount "${amount}dB" "$work/padded.wav" "$work/ours.wav" || true
  "$compare" shifted "$work/host.wav" "$work/ours.wav" 0 || true
  fail "no silence of 0 to $limit quanta of $quantum frames lines dav-render up with the $recorded frames recorded"
fi
echo "same samples as dav-render: FREQ $freq Hz, AMOUNT $amount dB, after $found quanta of $quantum frames of silence" \
  "(recorded from the filter's cycle $late on)"
passed=$((passed + 1))

# A missing plug-in never keeps PipeWire from starting: the same fragment,
# no bundle where lilv looks.
kill "$daemon"
wait "$daemon" 2>/dev/null || true
mkdir "$work/no-plugins"
LV2_PATH=$work/no-plugins timeout 300 pipewire >"$work/daemon.log" 2>&1 &
daemon=$!
await timeout 5 pw-cli info 0 || fail "PipeWire did not start without the plug-in"
await node_id Dummy-Driver || fail "PipeWire did not start its objects without the plug-in"
! node_id dav_air >/dev/null || fail "a \"Dav air\" sink without the plug-in"
grep -q 'urn:dav:air-exciter' "$work/daemon.log" || fail "PipeWire does not say which plug-in it missed"
echo "without the plug-in, PipeWire starts all the same, with no \"Dav air\""
passed=$((passed + 1))

echo "$passed passed, 0 failed"
