#!/usr/bin/env bash
# Sets up a Debian machine, then builds and runs every test:
#   1. the release build's tests, with Ardour's scanner loading the module;
#   2. the same tests under AddressSanitizer + UndefinedBehaviorSanitizer;
#   3. the threading test under ThreadSanitizer;
#   4. libFuzzer runs of fixed length over the whole request surface, the
#      LV2 face and dav-render's file reading;
#   5. the 32-bit x86 build's tests (run under qemu-i386 where the kernel
#      cannot run 32-bit programs itself);
#   6. the Windows x64 module, checked under wine;
#   7. the installed binding: an example effect built against it as another
#      project, scanned by Ardour and checked through our host layer, and
#      cross-built for Windows and checked under wine;
#   8. the ARM64 build's tests under qemu-aarch64;
#   9. the Debian packages, built, linted and installed as a user would
#      (after the release tests), the ARM64 ones compared with them, and the
#      Windows zip checked as unpacked (with the Windows build).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
passed=0

step() { printf '\n=== %s\n' "$*"; }

# Runs ctest in a build folder, keeping the count of tests that passed.
run_ctest() {
  local dir=$1
  shift
  (cd "$dir" && ctest --output-on-failure "$@") | tee "$logs/ctest"
  local count
  count=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$logs/ctest")
  passed=$((passed + ${count:-0}))
}

# Runs a check program that ends with "N passed, 0 failed", keeping the count.
run_check() {
  "$@" 2>/dev/null | tee "$logs/check"
  local count
  count=$(tr -d '\r' <"$logs/check" | sed -n 's/^\([0-9]*\) passed, 0 failed$/\1/p')
  [ -n "$count" ] || { echo "the check failed: $*"; exit 1; }
  passed=$((passed + count))
}

step "setting up"
bash scripts/setup.sh all

step "release build and tests"
bash scripts/build.sh build
run_ctest build -j2

step "Debian packages: built, linted, installed as a user would, checked, purged"
bash tests/packaging/install-debs.sh build "$(ls /usr/lib/ardour*/ardour-vst-scanner | head -n 1)" \
  build/tests/dav-example-check
passed=$((passed + 1))

step "AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
bash scripts/build.sh build-asan -DDAV_SANITIZE=address,undefined -DDAV_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 run_ctest build-asan -j2 -LE 'realhost|nosanitizer'

step "ThreadSanitizer: parameters changed while processing"
bash scripts/build.sh build-tsan -DDAV_SANITIZE=thread -DDAV_BUILD_BENCH=OFF -DDAV_BUILD_TOOLS=OFF
TSAN_OPTIONS=halt_on_error=1 run_ctest build-tsan -R Threading

step "fuzzing the request surface, the LV2 face and dav-render's file reading"
bash scripts/build.sh build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DDAV_BUILD_FUZZ=ON \
  -DDAV_BUILD_TESTS=OFF -DDAV_BUILD_TOOLS=OFF -DDAV_BUILD_BENCH=OFF
# Each target takes a fixed number of inputs from a fixed seed, starting from
# its committed seeds alone, so that a run repeats however busy the machine:
# no corpus kept from an earlier run, no rereading of it on a timer, and no
# address randomisation where the kernel allows (libFuzzer steers by the
# values code compares, pointers among them).
fixed_addresses=(setarch "$(uname -m)" -R)
"${fixed_addresses[@]}" true 2>/dev/null || fixed_addresses=()
run_fuzzer() {
  local target=$1 runs=$2 seeds=$3
  mkdir -p "$logs/corpus-$target"
  if ! "${fixed_addresses[@]}" "build-fuzz/fuzz/$target" -runs="$runs" -seed=1 -reload=0 -timeout=10 \
       -print_final_stats=1 -artifact_prefix=build-fuzz/ "$logs/corpus-$target" "$root/fuzz/$seeds" \
       >"$logs/fuzz" 2>&1; then
    tail -60 "$logs/fuzz"
    echo "$target found a failure; the input is in build-fuzz/"
    exit 1
  fi
  grep -E '^(Done|stat::number_of_executed_units|stat::new_units_added)' "$logs/fuzz"
  passed=$((passed + 1))
}
run_fuzzer dav_fuzz 60000 corpus
run_fuzzer dav_lv2_fuzz 100000 corpus-lv2
if [ -x build-fuzz/fuzz/dav_file_fuzz ]; then  # where libsndfile is found
  run_fuzzer dav_file_fuzz 100000 corpus-file
fi

step "32-bit x86 build and tests"
emulator=()
echo 'int main() { return 0; }' | g++ -m32 -x c++ - -o "$logs/probe32"
if ! "$logs/probe32" 2>/dev/null; then
  emulator=("-DCMAKE_CROSSCOMPILING_EMULATOR=$(command -v qemu-i386)")
  echo "this kernel runs no 32-bit programs: running them under qemu-i386"
fi
PKG_CONFIG_LIBDIR=/usr/lib/i386-linux-gnu/pkgconfig \
  bash scripts/build.sh build-m32 -DCMAKE_CXX_FLAGS=-m32 -DDAV_GTEST_FROM_SOURCE=ON \
  -DDAV_BUILD_TOOLS=OFF -DDAV_BUILD_BENCH=OFF "${emulator[@]}"
# The air-by-rate table (spectra of seconds of signal at nine rates) takes
# many minutes under emulation; the golden hashes check these builds' bits.
slow_under_emulation='^SampleRateAir\.'
skip_m32=()
[ ${#emulator[@]} -eq 0 ] || skip_m32=(-E "$slow_under_emulation")
run_ctest build-m32 -j2 "${skip_m32[@]}"

step "Windows x64 build, checked under wine"
bash scripts/build.sh build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DDAV_BUILD_TESTS=OFF -DDAV_BUILD_TOOLS=OFF -DDAV_BUILD_BENCH=OFF
# What a Windows user gets: the zip, unpacked, checked as it stands.
rm -f build-win/dav-*-windows-x64.zip
cmake --build build-win --target package >/dev/null
mkdir "$logs/zip"
unzip -q build-win/dav-*-windows-x64.zip -d "$logs/zip"
unpacked=$(echo "$logs"/zip/dav-*-windows-x64)
ls -R "$unpacked"
for f in README.txt LICENSE.txt Dav.lv2/manifest.ttl Dav.lv2/dav.ttl Dav.lv2/presets.ttl; do [ -s "$unpacked/$f" ] || { echo "the zip lacks $f"; exit 1; }; done
bash tests/windows/check-dll.sh "$unpacked/Dav.dll"
bash tests/windows/check-dll.sh "$unpacked/Dav.lv2/dav.dll" lv2_descriptor
passed=$((passed + 1))
export WINEPREFIX=$logs/wine WINEDEBUG=-all
run_check /usr/lib/wine/wine64 build-win/dav-windows-check.exe "$unpacked/Dav.dll"

step "the installed binding: an example effect built against it as another project"
example=$logs/example/build/DavGain.so
bash tests/example/build-example.sh build "$logs/example"
bash tests/realhost/ardour-scan.sh "$(ls /usr/lib/ardour*/ardour-vst-scanner | head -n 1)" "$example" \
  'id="1148602222"' "Found Plugin: 'nGvD' Dav Gain" 'creator="Dav examples"'
passed=$((passed + 1))
run_check build/tests/dav-example-check "$example"
example=$logs/example-win/build/DavGain.dll
bash tests/example/build-example.sh build-win "$logs/example-win" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake"
bash tests/windows/check-dll.sh "$example"
passed=$((passed + 1))
run_check /usr/lib/wine/wine64 build-win/dav-example-check.exe "$example"

step "ARM64 build and tests, under qemu-aarch64"
bash scripts/build.sh build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
  -DDAV_GTEST_FROM_SOURCE=ON -DDAV_BUILD_TOOLS=OFF -DDAV_BUILD_BENCH=OFF
run_ctest build-arm64 -j2 -E "$slow_under_emulation"

step "ARM64 packages: the same files and dependencies as this machine's"
bash scripts/build.sh build-arm64-pkg -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
  -DDAV_BUILD_TESTS=OFF -DDAV_BUILD_BENCH=OFF >/dev/null
rm -f build-arm64-pkg/*.deb
cmake --build build-arm64-pkg --target package >/dev/null
lintian --fail-on error build-arm64-pkg/*.deb 2>&1 | grep -v 'root privileges' || true
lintian --fail-on error build-arm64-pkg/*.deb >/dev/null 2>&1 || { echo "lintian reports errors"; exit 1; }
bash tests/packaging/compare-debs.sh build build-arm64-pkg
passed=$((passed + 1))

step "every stage passed"
echo "$passed passed, 0 failed"
