#!/usr/bin/env bash
# Builds Dav and runs its benchmarks: time per stereo frame of the sample
# loop against its floor and the scalar reference (medians of 9 runs), the
# loop at 44.1 kHz and FREQ's changes and automation against an earlier
# build (the module of $DAV_BASELINE_COMMIT, built once, timed in the same
# process with the runs interleaved), the band limit's cost above 44.1 kHz,
# AMOUNT's cost at every rate, then dav-render's speed and memory, each
# figure beside its target (bench/render-bench.sh: the summary against
# FFmpeg running the LV2 face, --quiet against sox, batches against
# xargs sox, unpinned and on two cores, from runs made side by side).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh core
bash scripts/build.sh build
# The last commit before the sample loop's split by job and FREQ's rate
# tables, so its output shows both before and after.
# A shallow clone (or a copy without git) lacks it: then everything but the
# comparisons with it runs, and the end says what was skipped.
baseline_commit=${DAV_BASELINE_COMMIT:-cfa3f9e}
baseline=build/baseline-$baseline_commit
skipped=""
if [ ! -f "$baseline/build/Dav.so" ]; then
  rm -rf "$baseline"
  if git cat-file -e "$baseline_commit^{commit}" 2>/dev/null; then
    mkdir -p "$baseline/source"
    git archive "$baseline_commit" | tar -x -C "$baseline/source"
    cmake -S "$baseline/source" -B "$baseline/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DDAV_BUILD_TESTS=OFF -DDAV_BUILD_TOOLS=OFF -DDAV_BUILD_BENCH=OFF >/dev/null
    cmake --build "$baseline/build" --target Dav >/dev/null
  else
    skipped="the 44.1 kHz loop against the baseline build: commit $baseline_commit is not in this clone (git fetch --unshallow brings it, or set DAV_BASELINE_COMMIT)"
  fi
fi
baseline_module=()
[ -n "$skipped" ] || baseline_module=("DAV_BENCH_BASELINE=$baseline/build/Dav.so")
env "${baseline_module[@]}" ./build/bench/dav_bench --benchmark_repetitions=9 \
  --benchmark_report_aggregates_only=true --benchmark_enable_random_interleaving=true "$@"
echo
# The same comparisons again in processes of their own, with a control: on
# a shared virtual machine one process can favour one of two modules by up
# to 10 %, even two copies of the same build. So the 44.1 kHz loop is timed
# against the baseline and against a copy of itself in five processes each,
# and the band limit's ratios in the same runs; the medians over processes.
cp build/Dav.so build/dav-copy.so
for run in 1 2 3 4 5; do
  others=(build/dav-copy.so)
  [ -n "$skipped" ] || others=("$baseline/build/Dav.so" build/dav-copy.so)
  for other in "${others[@]}"; do
    DAV_BENCH_BASELINE=$other ./build/bench/dav_bench --benchmark_filter='Baseline|ProcessReplacing/256$|ProcessAtRate' \
      --benchmark_repetitions=9 --benchmark_report_aggregates_only=true \
      --benchmark_enable_random_interleaving=true 2>/dev/null |
      sed -n "s|^BM_ProcessReplacing/256 / BM_BaselineProcessReplacing/256 *|$([ "$other" = build/dav-copy.so ] && echo copy || echo baseline) |p; s|^BM_ProcessAtRate/\([0-9]*\) / BM_ProcessAtRate/44100 *|\1 |p"
  done
done | awk '{ v[$1] = v[$1] " " $2 }
  END {
    n = split("baseline copy 48000 96000 768000", keys, " ")
    names["baseline"] = "44.1 kHz loop / baseline build"; names["copy"] = "44.1 kHz loop / a copy of itself (control)"
    names["48000"] = "48 kHz / 44.1 kHz"; names["96000"] = "96 kHz / 44.1 kHz"; names["768000"] = "768 kHz / 44.1 kHz"
    print "medians over processes (each the ratio of medians of 9 interleaved runs):"
    for (k = 1; k <= n; ++k) {
      m = split(v[keys[k]], r, " ")
      if (m == 0) continue
      for (i = 2; i <= m; ++i) for (j = i; j > 1 && r[j - 1] + 0 > r[j] + 0; --j) { t = r[j]; r[j] = r[j - 1]; r[j - 1] = t }
      printf "  %-44s %.3f   (runs:%s)\n", names[keys[k]], (m % 2 ? r[(m + 1) / 2] : (r[m / 2] + r[m / 2 + 1]) / 2), v[keys[k]]
    }
  }'
echo
# The sample loop's two builds (SampleLoopBuild.h: separate and fused
# multiply-adds), each against its floor and above 44.1 kHz, beside the
# targets docs/performance.md gives: three processes pinned to one core, the
# median over them of each ratio of medians.
pin=()
command -v taskset >/dev/null && pin=(taskset -c "$(($(nproc) - 1))")
for run in 1 2 3; do
  "${pin[@]}" ./build/bench/dav_bench --benchmark_filter='^BM_Floor|^BM_LoopBuild/' --benchmark_repetitions=9 \
    --benchmark_report_aggregates_only=true --benchmark_enable_random_interleaving=true 2>/dev/null |
    grep 'target: at most'
done | awk '{ key = $1 " / " $3; if (!(key in v)) order[++n] = key; v[key] = v[key] " " $4; most[key] = $8 + 0 }
  END {
    print "the loop\x27s builds, medians over processes (each the ratio of medians of 9 interleaved runs):"
    for (k = 1; k <= n; ++k) {
      m = split(v[order[k]], r, " ")
      for (i = 2; i <= m; ++i) for (j = i; j > 1 && r[j - 1] + 0 > r[j] + 0; --j) { t = r[j]; r[j] = r[j - 1]; r[j - 1] = t }
      med = m % 2 ? r[(m + 1) / 2] : (r[m / 2] + r[m / 2 + 1]) / 2
      printf "  %-52s %.2f   target at most %.2f%s   (runs:%s)\n", order[k], med, most[order[k]],
        med <= most[order[k]] ? "" : "  MISSED", v[order[k]]
    }
  }'
echo
bash bench/render-bench.sh build
if [ -n "$skipped" ]; then
  echo
  echo "skipped: $skipped"
fi
