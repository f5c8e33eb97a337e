#!/usr/bin/env bash
# Builds the example effect the way another project would: installs BUILD
# into a fresh prefix, copies examples/ out of this tree and builds it
# against that prefix alone. Leaves WORK/prefix, WORK/src and WORK/build.
# Usage: build-example.sh BUILD WORK [cmake options for the example...]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$1
work=$2
shift 2
rm -rf "$work"
mkdir -p "$work"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
cp -r "$root/examples" "$work/src"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S "$work/src" -B "$work/build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$work/prefix" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "$@" >/dev/null
cmake --build "$work/build"

# The installed package and the example's compilation know only the prefix.
if grep -rlF -- "$root" "$work/prefix/lib/cmake" "$work/build/compile_commands.json"; then
  echo "the files above refer to the source or build tree"
  exit 1
fi
echo "built $(ls "$work"/build/DavGain.*) against $work/prefix"
