#!/usr/bin/env bash
# Sets up a Debian machine, then builds and runs every test, stage by stage.
#   scripts/test.sh             every stage, in the order below
#   scripts/test.sh STAGE...    only those stages (after the setup)
#   scripts/test.sh --list      the stages, in run order, and what each proves
# The stages, in the order they run (--list says what each proves):
#   release, ffmpeg, pipewire, audacity, ardour-vst3, qtractor, packages,
#   readme, asan, tsan, fuzz, m32, windows, binding, arm64, arm64-packages
# Each stage builds what it needs or reuses it (release, the hosts' stages,
# packages and binding share build/; windows and binding share build-win/), prints its time, and
# the run ends with a table of the stages and, last, the one line that
# counts every check: "N passed, N failed".
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

stages=(release ffmpeg pipewire audacity ardour-vst3 qtractor packages readme asan tsan fuzz m32 windows binding arm64 arm64-packages)
declare -A about=(
  [release]="the release build's tests, with Ardour, lv2apply and GStreamer as real hosts"
  [ffmpeg]="FFmpeg's lv2 filter, and mpv through it, write what dav-render writes, listen and bypass too"
  [pipewire]="a private PipeWire daemon reads the packaged dav-air.conf: its \"Dav air\" sink writes what dav-render writes"
  [audacity]="Audacity 3.2 under Xvfb, scripted, applies the LV2 face and the VST 2.x module as dav-render does"
  [ardour-vst3]="Ardour 7.3 headless hosts Dav.vst3: saved, reloaded, exported as dav-render renders, a preset too"
  [qtractor]="Qtractor's plug-in scanner loads Dav.clap and lists it: stereo in and out, four parameters"
  [packages]="the Debian packages: built, linted, installed as a user would, checked, purged (not where Dav is installed)"
  [readme]="README's commands, run as a newcomer types them, in a scratch copy of the tree; the docs' links and stages"
  [asan]="the tests under AddressSanitizer + UndefinedBehaviorSanitizer"
  [tsan]="the threading tests and dav-render's long-file pipeline under ThreadSanitizer"
  [fuzz]="libFuzzer over the request surface, the LV2, VST 3 and CLAP faces and dav-render's file reading by every route"
  [m32]="the 32-bit x86 build's tests, golden hashes included"
  [windows]="the Windows x64 zip, unpacked, its DLLs' tables, the VST 2.x module, Dav.vst3, Dav.clap and Dav.lv2 checked under wine"
  [binding]="an example effect built against the installed binding, natively and for Windows"
  [arm64]="the ARM64 build's tests under qemu-aarch64, golden hashes included"
  [arm64-packages]="the ARM64 packages hold the same files and dependencies as this machine's"
)

if [ "${1:-}" = --list ]; then
  for s in "${stages[@]}"; do printf '%-15s %s\n' "$s" "${about[$s]}"; done
  exit 0
fi
wanted=("$@")
[ ${#wanted[@]} -gt 0 ] || wanted=("${stages[@]}")
for s in "${wanted[@]}"; do
  [ -n "${about[$s]+known}" ] || { echo "no stage '$s'; scripts/test.sh --list names them" >&2; exit 2; }
done

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# A stage keeps its counts in files, since it runs in a subshell of its own.
count() { echo $(($(cat "$logs/$1" 2>/dev/null || echo 0) + $2)) >"$logs/$1"; }
passes() { count passed "$1"; }

# Runs ctest in a build folder and counts its tests.
run_ctest() {
  local dir=$1
  shift
  local status=0
  (cd "$dir" && ctest --output-on-failure "$@") | tee "$logs/ctest" || status=$?
  local total failed
  total=$(sed -n 's/.* tests failed out of \([0-9]*\).*/\1/p' "$logs/ctest")
  failed=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of.*/\1/p' "$logs/ctest")
  passes $((${total:-0} - ${failed:-0}))
  count failed "${failed:-0}"
  [ "$status" -eq 0 ] && [ -n "$total" ] && [ "${failed:-1}" -eq 0 ]
}

# Runs a check program that ends with "N passed, 0 failed" and counts it.
run_check() {
  "$@" 2>/dev/null | tee "$logs/check" || true
  local n
  n=$(tr -d '\r' <"$logs/check" | sed -n 's/^\([0-9]*\) passed, 0 failed$/\1/p')
  [ -n "$n" ] || { echo "the check failed: $*"; return 1; }
  passes "$n"
}

ardour_scanner() { ls /usr/lib/ardour*/ardour-vst-scanner | head -n 1; }
release_build() { bash scripts/build.sh build; }
windows_build() {
  bash scripts/build.sh build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DDAV_BUILD_TESTS=OFF -DDAV_BUILD_TOOLS=OFF -DDAV_BUILD_BENCH=OFF
}
# The air-by-rate table (spectra of seconds of signal at nine rates) takes
# many minutes under emulation and a sanitizer: the golden hashes check the
# emulated builds' bits, and the sanitizers see the same code at every rate
# in the band limit's and the robustness tests.
slow_spectra='^SampleRateAir\.'

stage_release() {
  release_build
  run_ctest build -j2
}

stage_ffmpeg() {
  release_build >/dev/null
  run_check bash tests/realhost/ffmpeg.sh build
}

stage_pipewire() {
  release_build >/dev/null
  run_check bash tests/realhost/pipewire.sh build
}

stage_audacity() {
  release_build >/dev/null
  run_check bash tests/realhost/audacity.sh build
}

stage_ardour-vst3() {
  release_build >/dev/null
  run_check bash tests/realhost/ardour-vst3.sh build
}

stage_qtractor() {
  release_build >/dev/null
  local scanner
  scanner=$(dpkg -L qtractor | grep '/qtractor_plugin_scan$' | head -n 1)
  [ -x "$scanner" ] || { echo "no qtractor_plugin_scan (Debian's qtractor)"; return 1; }
  run_check bash tests/realhost/qtractor-scan.sh "$scanner" "$root/build/lib/clap/Dav.clap" "$root/build/Dav.so"
}

stage_packages() {
  release_build >/dev/null
  bash tests/packaging/install-debs.sh build "$(ardour_scanner)" build/tests/dav-example-check
  passes 1
}

stage_readme() {
  run_check bash tests/readme/docs-agree.sh "$root"
  run_check bash tests/readme/readme-commands.sh "$root"
}

stage_asan() {
  bash scripts/build.sh build-asan -DDAV_SANITIZE=address,undefined -DDAV_BUILD_BENCH=OFF
  ASAN_OPTIONS=detect_leaks=1 run_ctest build-asan -j2 -LE 'realhost|nosanitizer' -E "$slow_spectra"
}

stage_tsan() {
  bash scripts/build.sh build-tsan -DDAV_SANITIZE=thread -DDAV_BUILD_BENCH=OFF
  # dav-render's long-file pipeline too: its ring alone, and long files
  # rendered by the tool itself, whose own report fails the test it runs in.
  TSAN_OPTIONS=halt_on_error=1 run_ctest build-tsan -R 'Threading|ChunkRing[.]|RenderPipeline[.]'
}

stage_fuzz() {
  bash scripts/build.sh build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DDAV_BUILD_FUZZ=ON \
    -DDAV_BUILD_TESTS=OFF -DDAV_BUILD_TOOLS=OFF -DDAV_BUILD_BENCH=OFF
  # Each target takes a fixed number of inputs from a fixed seed, starting
  # from its committed seeds alone, so that a run repeats however busy the
  # machine: no corpus kept from an earlier run, no rereading of it on a
  # timer, and no address randomisation where the kernel allows (libFuzzer
  # steers by the values code compares, pointers among them).
  local fixed_addresses=(setarch "$(uname -m)" -R)
  "${fixed_addresses[@]}" true 2>/dev/null || fixed_addresses=()
  # The targets run side by side, each in a process of its own with its own
  # log, so the stage takes about as long as the longest of them; a target
  # repeats the same way alone or beside the others.
  run_fuzzer() {
    local target=$1 runs=$2 seeds=$3
    mkdir -p "$logs/corpus-$target"
    "${fixed_addresses[@]}" "build-fuzz/fuzz/$target" -runs="$runs" -seed=1 -reload=0 -timeout=10 \
      -print_final_stats=1 -artifact_prefix="build-fuzz/$target-" "$logs/corpus-$target" "$root/fuzz/$seeds" \
      >"$logs/fuzz-$target" 2>&1
  }
  local targets=("dav_fuzz 60000 corpus" "dav_lv2_fuzz 100000 corpus-lv2" "dav_vst3_fuzz 200000 corpus-vst3"
    "dav_clap_fuzz 200000 corpus-clap")
  if [ -x build-fuzz/fuzz/dav_file_fuzz ]; then  # where libsndfile is found
    targets+=("dav_file_fuzz 100000 corpus-file")
    # The same inputs by a named file and through a pipe, which must agree.
    targets+=("dav_route_fuzz 50000 corpus-file")
  fi
  local pids=() t target status=0
  for t in "${targets[@]}"; do
    # shellcheck disable=SC2086  # the three words are the target, its runs and its seeds
    run_fuzzer $t &
    pids+=($!)
  done
  for t in "${!targets[@]}"; do
    target=${targets[t]%% *}
    echo "$target:"
    if wait "${pids[t]}"; then
      grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)' "$logs/fuzz-$target" || true
      passes 1
    else
      tail -60 "$logs/fuzz-$target" || true
      echo "$target found a failure; the input is in build-fuzz/, named after the target"
      count failed 1
      status=1
    fi
  done
  return "$status"
}

stage_m32() {
  local emulator=()
  echo 'int main() { return 0; }' | g++ -m32 -x c++ - -o "$logs/probe32"
  if ! "$logs/probe32" 2>/dev/null; then
    emulator=("-DCMAKE_CROSSCOMPILING_EMULATOR=$(command -v qemu-i386)")
    echo "this kernel runs no 32-bit programs: running them under qemu-i386"
  fi
  PKG_CONFIG_LIBDIR=/usr/lib/i386-linux-gnu/pkgconfig \
    bash scripts/build.sh build-m32 -DCMAKE_CXX_FLAGS=-m32 -DDAV_GTEST_FROM_SOURCE=ON \
    -DDAV_BUILD_TOOLS=OFF -DDAV_BUILD_BENCH=OFF "${emulator[@]}"
  local skip=()
  [ ${#emulator[@]} -eq 0 ] || skip=(-E "$slow_spectra")
  run_ctest build-m32 -j2 "${skip[@]}"
}

stage_windows() {
  windows_build
  # What a Windows user gets: the zip, unpacked, checked as it stands.
  rm -f build-win/dav-*-windows-x64.zip
  cmake --build build-win --target package >/dev/null
  mkdir "$logs/zip"
  unzip -q build-win/dav-*-windows-x64.zip -d "$logs/zip"
  local unpacked
  unpacked=$(echo "$logs"/zip/dav-*-windows-x64)
  ls -R "$unpacked"
  for f in README.txt LICENSE.txt Dav.lv2/manifest.ttl Dav.lv2/dav.ttl Dav.lv2/presets.ttl \
           Dav.vst3/Contents/x86_64-win/Dav.vst3 Dav.clap; do
    [ -s "$unpacked/$f" ] || { echo "the zip lacks $f"; return 1; }
  done
  # The bundle holds the one module built, the 64-bit one, and nothing else.
  [ "$(cd "$unpacked/Dav.vst3" && find . -mindepth 1 | sort | tr '\n' ' ')" = \
    "./Contents ./Contents/x86_64-win ./Contents/x86_64-win/Dav.vst3 " ] ||
    { echo "Dav.vst3 holds more than Contents/x86_64-win/Dav.vst3"; return 1; }
  grep -q 'Copyright (c) 2026 The Dav authors' "$unpacked/LICENSE.txt" &&
    grep -q 'Permission is hereby granted, free of charge' "$unpacked/LICENSE.txt" ||
    { echo "the zip's LICENSE.txt is not the MIT license of The Dav authors"; return 1; }
  bash tests/windows/check-dll.sh "$unpacked/Dav.dll"
  bash tests/windows/check-dll.sh "$unpacked/Dav.lv2/dav.dll" lv2_descriptor
  bash tests/windows/check-dll.sh "$unpacked/Dav.vst3/Contents/x86_64-win/Dav.vst3" GetPluginFactory InitDll ExitDll
  bash tests/windows/check-dll.sh "$unpacked/Dav.clap" clap_entry
  passes 1
  export WINEPREFIX=$logs/wine WINEDEBUG=-all
  run_check /usr/lib/wine/wine64 build-win/dav-windows-check.exe "$unpacked/Dav.dll"
  run_check /usr/lib/wine/wine64 build-win/dav-vst3-windows-check.exe "$unpacked/Dav.vst3"
  run_check /usr/lib/wine/wine64 build-win/dav-clap-check.exe "$unpacked/Dav.clap"
  run_check /usr/lib/wine/wine64 build-win/dav-lv2-windows-check.exe "$unpacked/Dav.lv2" "$unpacked/Dav.dll"
}

stage_binding() {
  release_build >/dev/null
  windows_build >/dev/null
  local example=$logs/example/build/DavGain.so
  bash tests/example/build-example.sh build "$logs/example"
  bash tests/realhost/ardour-scan.sh "$(ardour_scanner)" "$example" \
    'id="1148602222"' "Found Plugin: 'nGvD' Dav Gain" 'creator="Dav examples"'
  passes 1
  run_check build/tests/dav-example-check "$example"
  example=$logs/example-win/build/DavGain.dll
  bash tests/example/build-example.sh build-win "$logs/example-win" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake"
  bash tests/windows/check-dll.sh "$example"
  passes 1
  export WINEPREFIX=$logs/wine WINEDEBUG=-all
  run_check /usr/lib/wine/wine64 build-win/dav-example-check.exe "$example"
}

stage_arm64() {
  bash scripts/build.sh build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
    -DDAV_GTEST_FROM_SOURCE=ON -DDAV_BUILD_TOOLS=OFF -DDAV_BUILD_BENCH=OFF
  run_ctest build-arm64 -j2 -E "$slow_spectra"
}

stage_arm64-packages() {
  release_build >/dev/null
  bash scripts/build.sh build-arm64-pkg -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
    -DDAV_BUILD_TESTS=OFF -DDAV_BUILD_BENCH=OFF >/dev/null
  rm -f build-arm64-pkg/*.deb build/*.deb
  cmake --build build-arm64-pkg --target package >/dev/null
  cmake --build build --target package >/dev/null
  lintian --fail-on error build-arm64-pkg/*.deb 2>&1 | grep -v 'root privileges' || true
  lintian --fail-on error build-arm64-pkg/*.deb >/dev/null 2>&1 || { echo "lintian reports errors"; return 1; }
  bash tests/packaging/compare-debs.sh build build-arm64-pkg
  passes 1
}

printf '\n=== setting up\n'
bash scripts/setup.sh all

results=()
for s in "${wanted[@]}"; do
  printf '\n=== %s: %s\n' "$s" "${about[$s]}"
  rm -f "$logs/passed" "$logs/failed"
  start=$SECONDS
  status=0
  # A subshell as a command of its own, so that the first failing command
  # ends the stage (errexit is off inside anything tested with || or if).
  set +e
  (
    set -e
    "stage_$s"
  )
  status=$?
  set -e
  seconds=$((SECONDS - start))
  p=$(cat "$logs/passed" 2>/dev/null || echo 0)
  f=$(cat "$logs/failed" 2>/dev/null || echo 0)
  # A stage that stopped short without counting a failed test counts as one.
  [ "$status" -eq 0 ] || [ "$f" -gt 0 ] || f=1
  results+=("$s $seconds $p $f")
  printf '=== %s: %s s, %s passed, %s failed\n' "$s" "$seconds" "$p" "$f"
done

printf '\n%-15s %8s %8s %8s\n' stage seconds passed failed
total_passed=0 total_failed=0 total_seconds=0
for r in "${results[@]}"; do
  read -r s seconds p f <<<"$r"
  printf '%-15s %8s %8s %8s\n' "$s" "$seconds" "$p" "$f"
  total_passed=$((total_passed + p)) total_failed=$((total_failed + f)) total_seconds=$((total_seconds + seconds))
done
printf '%-15s %8s %8s %8s\n\n' all "$total_seconds" "$total_passed" "$total_failed"
echo "$total_passed passed, $total_failed failed"
[ "$total_failed" -eq 0 ]
