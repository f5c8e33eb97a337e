#!/usr/bin/env bash
# Sets up a Debian machine, then builds and runs every test: the release
# build, an AddressSanitizer + UndefinedBehaviorSanitizer build, a
# ThreadSanitizer build of the threading test, and a bounded fuzzing run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
fuzz_seconds=${DAV_FUZZ_SECONDS:-60}

step() { printf '\n=== %s\n' "$*"; }

step "setting up"
bash scripts/setup.sh all

step "release build and tests"
bash scripts/build.sh build
(cd build && ctest --output-on-failure -j2)

step "AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
bash scripts/build.sh build-asan -DDAV_SANITIZE=address,undefined -DDAV_BUILD_BENCH=OFF
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j2)

step "ThreadSanitizer: parameters changed while processing"
bash scripts/build.sh build-tsan -DDAV_SANITIZE=thread -DDAV_BUILD_BENCH=OFF -DDAV_BUILD_TOOLS=OFF
(cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -R Threading)

step "fuzzing the request surface for ${fuzz_seconds} s"
bash scripts/build.sh build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DDAV_BUILD_FUZZ=ON \
  -DDAV_BUILD_TESTS=OFF -DDAV_BUILD_TOOLS=OFF -DDAV_BUILD_BENCH=OFF
mkdir -p build-fuzz/corpus
./build-fuzz/fuzz/dav_fuzz -max_total_time="$fuzz_seconds" -timeout=10 -print_final_stats=1 \
  build-fuzz/corpus "$root/fuzz/corpus"

step "all tests passed"
