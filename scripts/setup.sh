#!/usr/bin/env bash
# Installs what building and testing Dav needs on a Debian machine, skipping
# packages that are already there. Usage: scripts/setup.sh [core|all]
#   core: compiler, CMake, GoogleTest, Google Benchmark, libsndfile, FFTW, sox,
#         CLI11, libebur128 and man (dav-render and its manual page), LV2
#         headers (the LV2 bundle)
#   all:  core plus clang (fuzzing), 32-bit, ARM64 and Windows cross
#         compilers, wine, 32-bit and ARM64 FFTW (those builds' tests measure
#         spectra too), Ardour's plug-in scanner, LV2's lv2apply, lv2info
#         and sord_validate, GStreamer's lv2 element and gst-launch-1.0 (the
#         cross-platform and real-host tests), lilv's headers (the LV2
#         presets and inline display tests), lintian and the ARM64 libraries
#         dav-render links (the packages), and the tools whose files
#         dav-render must read as they write them: ffmpeg, flac, arecord
#         (alsa-utils) and GStreamer's encoders; mpv (README's commands and
#         the FFmpeg stage), PipeWire's daemon and tools, and Audacity under
#         Xvfb (the real hosts' stages)
set -euo pipefail

core=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev googletest libbenchmark-dev
      libsndfile1-dev libfftw3-dev sox libcli11-dev libebur128-dev man-db lv2-dev)
# g++-12-multilib rather than g++-multilib, which cannot be installed beside
# the ARM64 cross compiler (CMakeLists.txt stands in for the one file it adds).
extra=(clang libclang-rt-14-dev qemu-user g++-mingw-w64-x86-64 wine64 ardour binutils
       libfftw3-dev:i386 g++-12-multilib g++-aarch64-linux-gnu libfftw3-dev:arm64
       libstdc++6:arm64 lilv-utils sordi dpkg-dev file lintian unzip
       libsndfile1-dev:arm64 libebur128-dev:arm64
       gstreamer1.0-plugins-bad gstreamer1.0-tools liblilv-dev
       ffmpeg flac alsa-utils gstreamer1.0-plugins-base gstreamer1.0-plugins-good mpv
       pipewire-bin libspa-0.2-modules audacity xvfb x11-utils
       qtractor)

wanted=("${core[@]}")
[ "${1:-core}" = all ] && wanted+=("${extra[@]}")

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
for arch in i386 arm64; do
  if [[ " ${missing[*]}" == *":$arch"* ]] && ! dpkg --print-foreign-architectures | grep -qx $arch; then
    $sudo dpkg --add-architecture $arch
  fi
done
# Another apt or dpkg at work holds the lock: wait for it rather than fail.
wait_lock=(-o DPkg::Lock::Timeout=300)
$sudo apt-get "${wait_lock[@]}" update -qq
$sudo apt-get "${wait_lock[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
