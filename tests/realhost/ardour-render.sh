#!/usr/bin/env bash
# Ardour, headless, plays a stereo float file through Dav on a track and
# exports the master bus as float WAV; dav-render renders the same file with
# the same settings. With AMOUNT off, every sample whose input is 2^-8 or
# louder must be bit-identical. With AMOUNT on, the output must equal
# dav-render's once dav-render, too, first runs the silence Ardour ran the
# plug-in on (found by trying whole blocks), since the noise sequence belongs
# to the thread and Ardour's thread ran it on before the export. Each session
# is saved, closed and loaded again before its export. The LV2
# bundle renders once more with its bypass (lv2:enabled) switched off by
# automation halfway: finite throughout, and the input itself once the
# crossfade is over; Ardour's own bypass must drive that port, and Ardour
# must name the plug-in's maker. The VST 3 bundle renders at three more
# settings, FREQ and AMOUNT set in Hz and dB (Ardour sets VST 3 parameters
# as plain values, kept as floats), and with a preset chosen from the ones
# Ardour lists, which must be dav-render's, in its order. lv2-mono plays a
# mono file on a mono track through Dav Mono, into a mono master bus,
# against dav-render on that file (its one channel through the stereo
# module, the left kept).
# Usage: ardour-render.sh LUA_TOOL DAV_RENDER FLOAT_COMPARE DAV_MODULE vst SCANNER
#        ardour-render.sh LUA_TOOL DAV_RENDER FLOAT_COMPARE DAV_MODULE lv2 LV2_DIR URI BYPASS_CHECK
#        ardour-render.sh LUA_TOOL DAV_RENDER FLOAT_COMPARE DAV_MODULE lv2-mono LV2_DIR MONO_URI
#        ardour-render.sh LUA_TOOL DAV_RENDER FLOAT_COMPARE DAV_MODULE vst3 BUNDLE VST3_SCANNER
# (the LV2 bundle and the VST 3 bundle in Ardour against dav-render with
# Dav.so, as in lv2apply's test). Prints "matches dav-render: NAME" for each
# render that matched.
set -euo pipefail
lua_tool=$1
dav_render=$2
compare=$3
module=$4
kind=$5
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

rate=48000
block=8192
config=$(basename "$lua_tool")
config=${config%-lua}   # ardour7: the name of Ardour's own folders
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache LXVST_PATH=$work/vst \
  VST3_PATH=$work/vst3
mkdir -p "$HOME" "$XDG_CONFIG_HOME/$config/export" "$XDG_CACHE_HOME" "$LXVST_PATH" "$VST3_PATH" "$work/out"

# FREQ 5750 Hz, AMOUNT off and -22.5 dB, as each side takes them: Ardour's
# value for the plug-in, then dav-render's.
if [ "$kind" = vst ]; then
  # Values exact in float, however each side parses them.
  type=LXVST plugin=Dav freq=0.25 off=0 on=0.75
  render_freq=0.25 render_off=0 render_on=0.75
  # The session tool finds the module only through the scanner's cache,
  # which counts only when newer than the module in whole seconds.
  scanner=$6
  cp "$module" "$LXVST_PATH/Dav.so"
  touch -d "@$(($(date +%s) - 10))" "$LXVST_PATH/Dav.so"
  LD_LIBRARY_PATH=$(dirname "$scanner") "$scanner" -f "$LXVST_PATH/Dav.so" >"$work/scan.log" 2>&1 || {
    cat "$work/scan.log"; exit 1; }
elif [ "$kind" = vst3 ]; then
  # As for VST 2.x: the session tool finds the bundle only through the
  # scanner's cache, newer than every file of the bundle to the second.
  type=VST3 plugin=Dav freq=5750 off=-70 on=-22.5
  render_freq=5750Hz render_off=off render_on=-22.5dB
  scanner=$7
  cp -r "$6" "$VST3_PATH/Dav.vst3"
  find "$VST3_PATH/Dav.vst3" -exec touch -h -d "@$(($(date +%s) - 10))" {} +
  LD_LIBRARY_PATH=$(dirname "$scanner") "$scanner" -f "$VST3_PATH/Dav.vst3" >"$work/scan.log" 2>&1 || {
    cat "$work/scan.log"; exit 1; }
else
  # Ardour reads LV2 bundles where lilv finds them, without a scanner.
  export LV2_PATH=$6
  type=LV2 plugin=$7 freq=5750 off=-70 on=-22.5 bypass_check=${8:-}
  render_freq=5750Hz render_off=off render_on=-22.5dB
fi

# The dummy backend is hidden by default. One processing thread, so that one
# noise sequence runs. No export pre-roll: then all the silence before the
# export passes in real time, and the run's own length bounds it.
cat >"$XDG_CONFIG_HOME/$config/config" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour><Config>
  <Option name="hide-dummy-backend" value="0"/>
  <Option name="processor-usage" value="1"/>
  <Option name="export-preroll" value="0"/>
</Config></Ardour>
EOF
preset=35b5c941-7588-4d4a-8ac9-1771a8ff1676
format=8030841e-e5ba-4da1-90a5-0436ff68c187
cat >"$XDG_CONFIG_HOME/$config/export/dav-float.format" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<ExportFormatSpecification name="WAV float" id="$format">
  <Encoding id="F_WAV" type="T_Sndfile" extension="wav" name="WAV" has-sample-format="true" channel-limit="256"/>
  <SampleRate rate="SR_Session"/>
  <SRCQuality quality="SRC_SincBest"/>
  <EncodingOptions>
    <Option name="sample-format" value="SF_Float"/>
    <Option name="dithering" value="D_None"/>
    <Option name="tag-metadata" value="false"/>
    <Option name="tag-support" value="false"/>
    <Option name="broadcast-info" value="false"/>
  </EncodingOptions>
  <Processing>
    <Normalize enabled="false"/>
    <Silence>
      <Start><Trim enabled="false"/><Add enabled="false"/></Start>
      <End><Trim enabled="false"/><Add enabled="false"/></End>
    </Silence>
  </Processing>
</ExportFormatSpecification>
EOF
cat >"$XDG_CONFIG_HOME/$config/export/dav-float.preset" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="$preset" name="WAV float">
  <ExportFormat id="$format"/>
  <ExportFilename>
    <Field name="label" enabled="false"/>
    <Field name="session" enabled="false"/>
    <Field name="revision" enabled="false"/>
    <Field name="time" enabled="false" value="T_None"/>
    <Field name="date" enabled="false" value="D_None"/>
  </ExportFilename>
</ExportPreset>
EOF

# Two different channels, loud from the first frame to the last, where a
# fade would show; the quietest samples show the dither, the sign that Dav
# ran at all.
input=$work/input.wav
noises=(pinknoise pinknoise)
[ "$kind" = lv2-mono ] && noises=(pinknoise)
sox -R -n -r $rate -c ${#noises[@]} -b 32 -e floating-point "$input" synth 3 "${noises[@]}" gain -8
frames=$(soxi -s "$input")

# Renders the input through Ardour into out/NAME.wav at FREQ $freq and
# AMOUNT (then the session script's options: bypass=FRAME, preset=NAME);
# prints the block size it used.
# Ardour 7.3 now and then crashes on its way out (a double free as it tears
# down); an export it reported finished, of the whole length, counts. Other
# crashes get two more tries, each a new process with its own noise.
ardour() {
  local name=$1 amount=$2 output=$work/out/$1 log=$work/$1.log try
  shift 2
  for try in 1 2 3; do
    rm -rf "${output:?}.wav" "${work:?}/$name"
    # After --, values such as -22.5 are no options of the tool's own.
    timeout 100 "$lua_tool" -- "$here/ardour-session.lua" "$work" "$name" "$input" "$frames" $rate $block \
      $type "$plugin" $freq "$amount" $preset "$output" "$@" </dev/null >"$log" 2>&1 || true
    if grep -qx "exported" "$log" && [ -s "$output.wav" ] && [ "$(soxi -s "$output.wav")" = "$frames" ]; then
      sed -n 's/^block //p' "$log"
      return
    fi
    { echo "Ardour did not export (try $try):"; cat "$log"; } >&2
  done
  exit 1
}
render() {
  "$dav_render" -q --plugin "$module" --freq $render_freq --amount "$1" "${@:2}"
}

# Renders NAME through Ardour at AMOUNT (and the session script's OPTIONS)
# and holds it to dav-render with the options in render_with, once
# dav-render has run the silence Ardour ran first.
same_after_silence() {
  local name=$1 amount=$2 started used limit found=-1 first k silence
  shift 2
  started=$(date +%s)
  used=$(ardour "$name" "$amount" "$@")
  # That silence passed in real time, so there is no more of it than the run
  # lasted; a batch more for the rounding.
  limit=$((($(date +%s) - started + 1) * rate / used + 8))
  for ((first = 0; first <= limit && found < 0; first += 8)); do
    rm -rf "$work/try" "$work/tried"
    mkdir "$work/try" "$work/tried"
    for ((k = first; k < first + 8; k++)); do "$compare" pad "$input" "$work/try/$k.wav" $((k * used)) "$used"; done
    "$dav_render" -q --plugin "$module" "${render_with[@]}" -o "$work/tried" "$work"/try/*.wav
    for ((k = first; k < first + 8; k++)); do
      if "$compare" shifted "$work/out/$name.wav" "$work/tried/$k.wav" $((k * used)) "$used"; then found=$k; break; fi
    done
  done
  if [ $found -lt 0 ]; then
    echo "no silence of 0 to $limit blocks of $used frames lines dav-render up with Ardour"; exit 1
  fi
  silence=$((found * used))
  echo "Ardour ran the plug-in on $found blocks of $used frames ($silence frames) of silence first"
  "$compare" pad "$input" "$work/padded.wav" $silence
  "$dav_render" -q --plugin "$module" "${render_with[@]}" "$work/padded.wav" "$work/dav-$name.wav"
  "$compare" shifted "$work/out/$name.wav" "$work/dav-$name.wav" $silence
  echo "matches dav-render: $name"
}

echo "AMOUNT off"
ardour off $off >/dev/null
render $render_off "$input" "$work/dav-off.wav"
"$compare" loud "$work/out/off.wav" "$work/dav-off.wav" "$input"
echo "matches dav-render: off"

echo "AMOUNT on"
render_with=(--freq $render_freq --amount $render_on)
same_after_silence on $on

if [ "$kind" = lv2 ]; then
  echo "AMOUNT on, bypassed by automation halfway"
  at=$((frames / 2))
  used=$(ardour bypass $on bypass=$at)
  grep -x "Ardour's bypass drives the enabled port" "$work/bypass.log"
  grep -x "maker The Dav authors" "$work/bypass.log"  # not "Unknown"
  # The fade is 20 ms; Ardour may apply the switch a block late.
  "$bypass_check" "$work/out/bypass.wav" "$input" $at $((rate / 50 + used))
  echo "matches dav-render: bypass"
fi

if [ "$kind" = vst3 ]; then
  # Ardour hands each plain value over as a float; at 7205.3 Hz (unlike
  # 6500 or 5321.7) that float, read as it stands, would set other filters
  # than dav-render's 7205.3.
  for setting in "6500 -26" "5321.7 -31.3" "7205.3 -33.3"; do
    read -r freq db <<<"$setting"
    echo "FREQ $freq Hz, AMOUNT $db dB"
    render_with=(--freq "${freq}Hz" --amount "${db}dB")
    same_after_silence "at-$freq" "$db"
  done
  # The presets, each a line of dav-render's list: its name, two spaces,
  # then the options that give its setting.
  "$dav_render" --list-presets >"$work/presets"
  choice=$(sed -n '3s/  .*//p' "$work/presets")
  shown=$(sed -n "3s/.*--freq \([0-9.]*\)Hz *--amount \(-[0-9.]*\)dB.*/chosen \1 \2/p" "$work/presets")
  echo "preset $choice, chosen from Ardour's list before the save"
  freq=5750
  render_with=(--preset "$choice")
  same_after_silence preset -70 "preset=$choice"
  sed 's/  .*//; s/^/preset /' "$work/presets" >"$work/expected-list"
  grep '^preset ' "$work/preset.log" >"$work/listed" || true
  diff "$work/expected-list" "$work/listed" || { echo "Ardour lists other presets than dav-render"; exit 1; }
  # Ardour shows the values the preset set (the plug-in reports them as it
  # processes the program change).
  grep -x "$shown" "$work/preset.log" || { echo "Ardour does not show $shown"; grep chosen "$work/preset.log"; exit 1; }
fi
