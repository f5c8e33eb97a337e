#!/bin/sh
# The fused loop's object (effect/FusedSampleLoop.cpp) defines nothing with
# external linkage but its two entries. Anything else it defines, such as an
# inline function of a header included after its target pragma, would be
# compiled for AVX2, and the linker could keep that copy for every file that
# calls it: an illegal instruction on a processor without AVX2. Data the
# compiler adds for exception handling (DW.ref.__gxx_personality_v0, a
# pointer to the C++ runtime's routine, which instrumented builds keep) is
# no code of ours.
# Usage: fused-loop-symbols.sh NM OBJECT
set -eu
symbols=$("$1" -C --defined-only "$2")
shared=$(printf '%s\n' "$symbols" | awk '$2 ~ /^[A-Z]$/' | grep -v -e ' runFusedSampleLoop<' -e ' DW\.ref\.__gxx_personality_v0$' || true)
if [ -n "$shared" ]; then
  echo "defined with external linkage, compiled for AVX2:"
  printf '%s\n' "$shared"
  exit 1
fi
entries=$(printf '%s\n' "$symbols" | grep -c ' runFusedSampleLoop<' || true)
[ "$entries" -eq 2 ] || { echo "expected the two entries, found $entries"; exit 1; }
echo "only the two entries"
