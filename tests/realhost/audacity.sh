#!/usr/bin/env bash
# Audacity, under Xvfb, driven through its scripting module (mod-script-pipe)
# as a user's macro would: it imports a float WAV file, applies Dav to the
# whole of it and exports it as float WAV, bit-identical to dav-render's.
#   LV2 face: FREQ and AMOUNT set as the effect's current settings.
#   VST 2.x module: at its defaults (AMOUNT off), on a -80 dBFS input, where
#   every output sample carries Dav's dither: a skipped effect fails.
# Each face runs in an Audacity of its own, in a home folder made here that
# already enables the scripting module, exports float and shows only that
# face (both are named "Dav"); the first start then registers the few
# plug-ins it finds in seconds and asks nothing.
# Usage: audacity.sh BUILD
set -euo pipefail
build=$(cd "$1" && pwd)
render=$build/tools/dav-render
compare=$build/tests/float-compare
module=$build/Dav.so
lv2dir=$build/lib/lv2
script_module=$(dpkg -L audacity 2>/dev/null | grep '/mod-script-pipe\.so$' | head -n 1) ||
  { echo "FAILED: Audacity's mod-script-pipe module is not installed"; exit 1; }
# Audacity makes its pipes here, under the user's id, whatever the home.
to_pipe=/tmp/audacity_script_pipe.to.$(id -u)
from_pipe=/tmp/audacity_script_pipe.from.$(id -u)
# So one pair for every test the user runs: one at a time, or each would
# remove the other's pipes and read its answers.
exec 9>"/tmp/audacity_script_pipe.lock.$(id -u)"
flock -w 900 9 || { echo "FAILED: another Audacity test kept the scripting pipes for 15 minutes"; exit 1; }
work=$(mktemp -d)
xvfb=""
audacity=""
cleanup() {
  local pid
  for pid in $audacity $xvfb; do kill "$pid" 2>/dev/null || true; done
  for pid in $audacity $xvfb; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
passed=0
fail() {
  echo "FAILED: $*"
  if [ -n "${run:-}" ]; then
    # Audacity keeps its log to itself until asked for it.
    if [ -n "$audacity" ] && { true >&3; } 2>/dev/null; then
      echo "SaveLog: Filename=$work/$run/log.txt" >&3
      for _ in $(seq 50); do [ -s "$work/$run/log.txt" ] && break; sleep 0.1; done
    fi
    echo "--- what was said on the pipe:"; cat "$work/$run/pipe.log" 2>/dev/null || true
    echo "--- Audacity's windows:"
    timeout 5 xwininfo -root -tree 2>/dev/null | grep -o '"[^"]*"' | sort -u || true
    echo "--- Audacity's log:"; cat "$work/$run/log.txt" 2>/dev/null || true
    grep -v -e '^$' -e 'Gdk-CRITICAL' "$work/$run/audacity.log" 2>/dev/null | tail -n 80 || true
  fi
  [ -f "$work/xvfb.log" ] && { echo "--- Xvfb's log:"; cat "$work/xvfb.log"; }
  exit 1
}

# Without the lock: an Xvfb left by a killed run must not keep the next
# run waiting for minutes.
timeout 600 Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$work/display" 2>"$work/xvfb.log" 9>&- &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
DISPLAY=:$(cat "$work/display")
export DISPLAY
export NO_AT_BRIDGE=1 GDK_BACKEND=x11

# send COMMAND [SECONDS]: fails unless Audacity says it finished COMMAND
# OK within SECONDS.
send() {
  local line seconds=${2:-60}
  echo "> $1" >>"$work/$run/pipe.log"
  echo "$1" >&3
  while IFS= read -r -t "$seconds" -u 4 line; do
    echo "$line" >>"$work/$run/pipe.log"
    case $line in
      "BatchCommand finished: OK") IFS= read -r -t 5 -u 4 line || true; return 0 ;;
      "BatchCommand finished: "*) fail "Audacity did not carry out: $1" ;;
    esac
  done
  fail "Audacity did not answer within $seconds s: $1"
}

# render INPUT OUTPUT FACE: Audacity in a new home applies Dav (the FACE,
# lv2 or vst) to INPUT and exports OUTPUT.
render_in_audacity() {
  local face=$3 input=$1 output=$2 n line answered=0
  run=$face
  local home=$work/$run/home
  local config=$home/.config/audacity
  mkdir -p "$config" "$work/$run/tmp" "$work/$run/runtime" "$work/$run/no-lv2"
  chmod 700 "$work/$run/runtime"
  # The module loads only when enabled for this very file and its time; a
  # project folder of the run's own keeps Audacity from offering to
  # recover anything.
  cat >"$config/audacity.cfg" <<EOF
[GUI]
ShowSplashScreen=0
[Version]
Major=3
Minor=2
Micro=4
[Directories]
TempDir=$work/$run/tmp
[Module]
mod-script-pipe=1
[ModulePath]
mod-script-pipe=$script_module
[ModuleDateTime]
mod-script-pipe=$(date -r "$script_module" +%Y-%m-%dT%H:%M:%S)
[FileFormats/ExportFormat_SF1_Type]
WAV_10000=6
EOF
  local search=$lv2dir
  if [ "$face" = lv2 ]; then
    # Parameters given on a scripted effect command are ignored; the
    # effect's current settings, keyed by its family, maker and name and by
    # Audacity's names for the ports, are applied.
    local key
    key=$(printf 'Effect_LV2_The Dav authors_Dav' | base64 -w0 | sed 's/=/\\=/g')
    cat >"$config/pluginsettings.cfg" <<EOF
pluginsettingsversion=1.0
[pluginsettings/base64\\:$key/private/CurrentSettings]
Parameters=AMOUNT_(dB)="$amount" Enabled="1" FREQ_(Hz)="$freq" Listen="0"
Initialized=1
EOF
  else
    mkdir -p "$home/.vst"
    cp "$module" "$home/.vst/Dav.so"
    search=$work/$run/no-lv2
  fi

  rm -f "$to_pipe" "$from_pipe"
  # Started in a folder of its own: Audacity also searches an lv2 folder
  # in the folder it starts in, and crashes at start when that holds files
  # that are no bundles, as the repository's lv2/ does.
  (cd "$work/$run" && HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
     XDG_CACHE_HOME=$home/.cache XDG_RUNTIME_DIR=$work/$run/runtime LV2_PATH=$search \
     exec timeout 180 audacity >"$work/$run/audacity.log" 2>&1 </dev/null) &
  audacity=$!
  for _ in $(seq 300); do [ -p "$to_pipe" ] && [ -p "$from_pipe" ] && break; sleep 0.1; done
  { [ -p "$to_pipe" ] && [ -p "$from_pipe" ]; } || fail "Audacity made no scripting pipes"
  # Opened for reading and writing, neither end waits for Audacity.
  exec 3<>"$to_pipe" 4<>"$from_pipe"
  # Commands sent before the module answers are lost: ask until it does.
  for n in $(seq 60); do
    echo "Message: Text=probe-$n" >&3
    while IFS= read -r -t 1 -u 4 line; do
      [ "$line" = "probe-$n" ] && answered=1
      case $line in "BatchCommand finished: "*) IFS= read -r -t 5 -u 4 line || true; [ $answered = 1 ] && break ;; esac
    done
    [ $answered = 1 ] && break
  done
  [ $answered = 1 ] || fail "Audacity's scripting module never answered"
  echo "Audacity answered after $n tries" >>"$work/$run/pipe.log"

  send "Import2: Filename=$input"
  send "SelectAll:"
  send "Dav:" 120
  send "Export2: Filename=$output NumChannels=2"
  send "SaveLog: Filename=$work/$run/log.txt"
  # An unsaved project: Audacity would ask whether to save it. Its home
  # and project folder go with the test's.
  exec 3>&- 4>&-
  kill "$audacity" 2>/dev/null || true
  wait "$audacity" 2>/dev/null || true
  audacity=""
  [ -s "$output" ] || fail "Audacity exported nothing"
  # The one Dav Audacity found must be the face meant (the LV2 bundle's
  # Dav Mono beside it, which "Dav:" does not name).
  local found
  found=$(grep '^Path=.*\(Dav\|dav\)' "$config/pluginregistry.cfg" | sort || true)
  case $face:$found in
    "lv2:Path=urn:dav:air-exciter"$'\n'"Path=urn:dav:air-exciter-mono" | "vst:Path=$home/.vst/Dav.so;0") ;;
    *) fail "Audacity found these Dav plug-ins, not the $face face alone: $found" ;;
  esac
}

freq=6500
amount=-26
sox -n -r 44100 -c 2 -e floating-point -b 32 "$work/in.wav" synth 2 pinknoise sine 440 gain -8
render_in_audacity "$work/in.wav" "$work/lv2.wav" lv2
timeout 60 "$render" "$work/in.wav" "$work/ours.wav" --plugin "$module" --freq "${freq}Hz" --amount "${amount}dB" --quiet
"$compare" same "$work/lv2.wav" "$work/ours.wav" >"$work/compare.log" ||
  { cat "$work/compare.log"; fail "Audacity's LV2 output differs from dav-render's"; }
echo "same samples: the LV2 face, FREQ $freq Hz, AMOUNT $amount dB"
passed=$((passed + 1))

sox -n -r 44100 -c 2 -e floating-point -b 32 "$work/quiet.wav" synth 2 pinknoise sine 440 gain -80
render_in_audacity "$work/quiet.wav" "$work/vst.wav" vst
timeout 60 "$render" "$work/quiet.wav" "$work/ours.wav" --plugin "$module" --quiet
"$compare" same "$work/vst.wav" "$work/ours.wav" >"$work/compare.log" ||
  { cat "$work/compare.log"; fail "Audacity's VST 2.x output differs from dav-render's"; }
! "$compare" shifted "$work/vst.wav" "$work/quiet.wav" 0 >/dev/null || fail "Audacity's VST 2.x output is its input"
echo "same samples: the VST 2.x module at its defaults, on a -80 dBFS input"
passed=$((passed + 1))

echo "$passed passed, 0 failed"
