#!/usr/bin/env bash
# Ardour's mixer with Dav's LV2 bundle in a strip, playing the built-in demo
# (dav-render --demo) at the demo's setting: Ardour runs on its dummy
# backend in a virtual X display, and the strip around Dav's inline
# display, at three times its size, goes to docs/ardour-mixer.png.
# Needs Ardour 7 or 8 with its Lua session tool, xvfb, xdotool, sox and
# imagemagick (Debian: ardour xvfb xdotool sox imagemagick).
# Usage: scripts/ardour-mixer.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."

# Inside the virtual display: Ardour opens the session, on its editor
# page; its key for the mixer page goes until Dav's picture is there (its
# background colour on the screen); then the transport plays for five
# seconds and the screen is taken.
if [[ ${1:-} == --shoot ]]; then
  work=$2
  ardour -n -a "$work/mixer/mixer.ardour" >"$work/ardour.log" 2>&1 &
  ardour=$!
  trap 'kill "$ardour" 2>/dev/null || true' EXIT
  shown() {
    import -window root "$work/screen.png" 2>/dev/null &&
      [[ $(convert "$work/screen.png" -alpha off -fill black +opaque '#12151A' -fill white -opaque '#12151A' \
        -format '%[fx:mean>0]' info:) == 1 ]]
  }
  for ((second = 0; second < 120; second += 4)); do
    shown && break
    # A dialog in the way (a changed device, say) goes with its default.
    if ((second == 60)); then xdotool key Return; fi
    if ((second >= 12)); then xdotool key alt+m; fi
    sleep 4
  done
  shown || { echo "Ardour shows no picture of Dav:"; tail -20 "$work/ardour.log"; exit 1; } >&2
  xdotool key space
  sleep 5
  import -window root "$work/screen.png"
  exit 0
fi

build=${1:-build}
lua_tool=$(command -v ardour8-lua || command -v ardour7-lua || true)
if [[ -z $lua_tool ]] || ! command -v ardour >/dev/null; then
  echo "needs Ardour and its Lua session tool" >&2
  exit 1
fi
if [[ ! -f $build/CMakeCache.txt ]]; then
  generator=()
  command -v ninja >/dev/null && generator=(-G Ninja)
  cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --parallel "$(nproc)" --target dav-render Dav dav_lv2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/tools/dav-render" --demo="$work/demo" >"$work/demo.txt"
read -r freq amount < <(sed -n 's/.*FREQ \([0-9.]*\) Hz, AMOUNT \(-\{0,1\}[0-9.]*\) dB.*/\1 \2/p' "$work/demo.txt")
[[ -n ${amount:-} ]] || { echo "the demo names no setting:"; cat "$work/demo.txt"; exit 1; } >&2
dry=$work/demo/dav-demo-dry.wav

# Ardour's folders of its own, as after a first run: no welcome, and the
# dummy backend started at the file's rate.
version=$(basename "$lua_tool")
version=${version%-lua}   # ardour7
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
export LV2_PATH=$PWD/$build/lib/lv2
config=$XDG_CONFIG_HOME/$version
mkdir -p "$HOME/.local/share" "$config" "$XDG_CACHE_HOME"
touch "$config/.a${version#ardour}"
rate=$(soxi -r "$dry")
cat >"$config/config" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config><Option name="hide-dummy-backend" value="0"/></Config>
  <Extra><AudioMIDISetup><EngineStates>
    <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device="" output-device=""
      sample-rate="$rate" buffer-size="1024" n-periods="0" input-latency="0" output-latency="0" lm-input=""
      lm-output="" active="1" use-buffered-io="0" midi-option="1 in, 1 out, Silence" lru="1"><MIDIDevices/></State>
  </EngineStates></AudioMIDISetup></Extra>
</Ardour>
XML

frames=$(soxi -s "$dry")
timeout 120 "$lua_tool" -- scripts/ardour-mixer-session.lua "$work" mixer "$dry" "$frames" "$rate" "$freq" "$amount" \
  </dev/null >"$work/session.log" 2>&1 || { cat "$work/session.log"; exit 1; } >&2
xvfb-run -a -s '-screen 0 1600x1000x24' bash "$0" --shoot "$work"

# The strip around the picture: the picture is where its background colour is.
read -r width height x y < <(convert "$work/screen.png" -alpha off -fill black +opaque '#12151A' \
  -fill white -opaque '#12151A' -trim -format '%w %h %X %Y\n' info:)
# Written beside the old picture and renamed over it, so that a failed
# run leaves the old one whole.
partial=$(mktemp docs/.ardour-mixer.png.XXXXXX)
trap 'rm -rf "$work" "$partial"' EXIT
convert "$work/screen.png" -crop "$((width + 40))x$((height + 190))+$((x - 10))+$((y - 110))" +repage \
  -filter point -resize 300% -strip -define png:exclude-chunks=date,time "png:$partial"
chmod 644 "$partial"
mv -f "$partial" docs/ardour-mixer.png
echo "wrote docs/ardour-mixer.png (FREQ $freq Hz, AMOUNT $amount dB; Dav's picture ${width}x$height in Ardour)"
