#!/usr/bin/env bash
# dav-render's speed and memory, each figure beside the target it is held
# to, from runs made side by side (A, B, A, B, ...: the ratio of each pair,
# then the median, so that a machine whose speed drifts still compares
# fairly), unpinned and pinned to two processors (taskset -c 0,1):
#   - 60 minutes of 44.1 kHz 24-bit stereo WAV and 10 minutes of 96 kHz
#     float: the default summary against FFmpeg running Dav's LV2 face with
#     no meters (at most 1x unpinned, 1.25x pinned), --quiet against sox
#     copying the file (at most 2x), and the peak memory of the summary
#     on 10 and 60 minutes (the same within 1 MB);
#   - the tool's own work per frame with --quiet (render_bench, at most
#     3 ns) and its meters beside libebur128's;
#   - a batch of 64 one-minute files, -j 7 against -j 1, beside
#     xargs -P 7 sox against -P 1 (at least 0.9x its speed-up), and the
#     share of the -j 7 batch its flushes to disk take (under a quarter:
#     the same batch with fsync made a no-op through LD_PRELOAD);
#   - a 10-minute 24-bit WAV read by name and through a pipe (medians of 5);
#   - the memory of a batch of 10 and of 20,000 one-frame files.
# The inputs (about 2 GB) are made here and removed at the end.
# Usage: bench/render-bench.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
build=${1:-build}
rounds=${2:-5}
render=$(cd "$build/tools" && pwd)/dav-render
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
LV2_PATH=$(cd "$build" && pwd)/lib/lv2
export LV2_PATH
pin=(taskset -c 0,1)
taskset -c 0,1 true 2>/dev/null || pin=()

wall() {  # seconds of wall time of a command, its output thrown away
  /usr/bin/time -f '%e' -o "$work/time" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  cat "$work/time"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
# The median over rounds of wall(A) / wall(B), A and B run in turn; with
# PAIRED_SECONDS=1 also each one's median seconds, as "ratio a b".
paired() {
  local a=$1 b=$2 ratios=() as=() bs=() ta tb
  for _ in $(seq "$rounds"); do
    ta=$(eval "wall $a")
    tb=$(eval "wall $b")
    ratios+=("$(awk -v x="$ta" -v y="$tb" 'BEGIN { print x / y }')")
    as+=("$ta") bs+=("$tb")
  done
  printf '%s %s %s\n' "$(printf '%s\n' "${ratios[@]}" | median)" "$(printf '%s\n' "${as[@]}" | median)" \
    "$(printf '%s\n' "${bs[@]}" | median)"
}
verdict() {  # "figure target kind": met when figure <= target (kind max) or >= (kind min)
  awk -v f="$1" -v t="$2" -v k="$3" 'BEGIN { print ((k == "max" ? f <= t : f >= t) ? "met" : "NOT MET") }'
}
two() { awk -v x="$1" 'BEGIN { printf "%.2f", x }'; }
row() {  # what, figure, target text, target, kind
  printf '  %-62s %6s   target %-8s %s\n' "$1" "$(two "$2")" "$3" "$(verdict "$2" "$4" "$5")"
}

echo "dav-render, $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg), $(date -u +%Y-%m-%d), medians of $rounds rounds"
sox -n -r 44100 -c 2 -b 24 "$work/long.wav" synth 3600 pinknoise vol 0.3
sox -n -r 96000 -c 2 -e floating-point -b 32 "$work/high.wav" synth 600 pinknoise vol 0.3
ffmpeg_dav() {  # the LV2 face in FFmpeg, as README runs it, at its defaults and without meters
  echo "ffmpeg -v error -y -i $1 -af 'lv2=p=urn\\\\:dav\\\\:air-exciter' -c:a $2 $work/ffmpeg.wav"
}
for file in long high; do
  if [ "$file" = long ]; then what="60 min 44.1 kHz 24-bit"; codec=pcm_s24le; else what="10 min 96 kHz float"; codec=pcm_f32le; fi
  in=$work/$file.wav
  echo "$what stereo WAV:"
  for pinned in 0 1; do
    p=""; label="unpinned"; limit=1.00
    if [ "$pinned" = 1 ]; then
      [ ${#pin[@]} -gt 0 ] || continue
      p="${pin[*]}"; label="pinned to 2 cores"; limit=1.25
    fi
    if command -v ffmpeg >/dev/null && [ -d "$LV2_PATH/Dav.lv2" ]; then
      read -r r a b < <(paired "$p $render $in $work/out.wav" "$p $(ffmpeg_dav "$in" "$codec")")
      row "summary / FFmpeg with Dav's LV2 face, $label ($a s / $b s)" "$r" "<= $limit" "$limit" max
    else
      echo "  summary / FFmpeg with Dav's LV2 face: skipped (no ffmpeg, or no LV2 face built)"
    fi
    read -r r a b < <(paired "$p $render -q $in $work/out.wav" "$p sox $in $work/sox.wav")
    row "--quiet / sox copying the file, $label ($a s / $b s)" "$r" "<= 2.00" 2 max
  done
done
/usr/bin/time -f '%M' -o "$work/mem60" "$render" "$work/long.wav" "$work/out.wav" 2>/dev/null
sox "$work/long.wav" "$work/ten.wav" trim 0 600
/usr/bin/time -f '%M' -o "$work/mem10" "$render" "$work/ten.wav" "$work/out.wav" 2>/dev/null
read -r m60 < "$work/mem60"
read -r m10 < "$work/mem10"
row "summary's peak memory, 60 min less 10 min ($(awk -v k="$m60" 'BEGIN { printf "%.1f", k / 1024 }') MB at 60), MB" \
  "$(awk -v a="$m60" -v b="$m10" 'BEGIN { printf "%.2f", (a - b) / 1024 }')" "<= 1.00" 1 max
rm -f "$work/long.wav" "$work/high.wav" "$work/ten.wav" "$work/out.wav" "$work/ffmpeg.wav" "$work/sox.wav"

# Reading: a 10-minute 24-bit WAV by name and through a pipe (medians of 5).
sox -n -r 48000 -c 2 -b 24 "$work/in-24.wav" synth 600 pinknoise vol 0.3
median5() { for _ in 1 2 3 4 5; do "$@"; done | sort -n | awk '{ v[NR] = $1 } END { print v[3] }'; }
by_file() { /usr/bin/time -f '%e' -o "$work/time" "$render" "$work/in-24.wav" "$work/out-24.wav" --quiet --amount 1 && cat "$work/time"; }
by_pipe() { /usr/bin/time -f '%e' -o "$work/time" sh -c 'cat "$1" | "$2" - "$3" --quiet --amount 1' sh "$work/in-24.wav" "$render" "$work/out-24.wav" && cat "$work/time"; }
printf 'dav-render, 10 min of 48 kHz stereo 24-bit: %6.2f s by name, %6.2f s through a pipe\n' "$(median5 by_file)" "$(median5 by_pipe)"
rm "$work/in-24.wav" "$work/out-24.wav"

echo "per stereo frame, in one process (render_bench, medians of 9):"
"$build/bench/render_bench" --benchmark_repetitions=9 --benchmark_report_aggregates_only=true 2>/dev/null |
  awk '/_median/ { for (i = 1; i <= NF; ++i) if ($i ~ /^per_frame=/) { v = substr($i, 11); print $1, v } }' |
  while read -r name value; do
    ns=$(awk -v v="$value" 'BEGIN { x = v + 0; if (v ~ /ps$/) x /= 1000; if (v ~ /us$/) x *= 1000; printf "%.2f", x }')
    case $name in
      BM_RenderOwnWork_median) row "--quiet's own work (scans, channel moves), ns" "$ns" "<= 3.00" 3 max ;;
      *) printf '  %-62s %6s\n' "${name%_median}, ns" "$ns" ;;
    esac
  done

# A batch of 64 one-minute files, the kind of batch a session ends with.
mkdir "$work/batch" "$work/aired" "$work/soxed"
sox -n -r 44100 -c 2 -b 24 "$work/one.wav" synth 60 pinknoise vol 0.3
for i in $(seq -w 1 64); do cp "$work/one.wav" "$work/batch/take-$i.wav"; done
cat > "$work/soxes" <<EOF
#!/bin/sh
# xargs -P \$1 sox: each file copied, \$1 at a time
ls "$work"/batch/*.wav | xargs -P "\$1" -I{} sh -c 'sox "\$1" "$work/soxed/\${1##*/}"' _ {}
EOF
printf '#include <unistd.h>\nint fsync(int fd) { (void)fd; return 0; }\n' > "$work/nosync.c"
nosync=""
if cc -shared -fPIC -o "$work/nosync.so" "$work/nosync.c" 2>/dev/null; then nosync=$work/nosync.so; fi
dav_batch() { echo "$render $work/batch/*.wav -o $work/aired -j $1"; }
echo "a batch of 64 one-minute 44.1 kHz 24-bit files:"
read -r dav_speedup t1 t7 < <(paired "$(dav_batch 1)" "$(dav_batch 7)")
read -r sox_speedup s1 s7 < <(paired "sh $work/soxes 1" "sh $work/soxes 7")
printf '  %-62s %6s\n' "dav-render -j 7 speed-up over -j 1 ($t1 s / $t7 s)" "$(two "$dav_speedup")"
printf '  %-62s %6s\n' "xargs -P 7 sox speed-up over -P 1 ($s1 s / $s7 s)" "$(two "$sox_speedup")"
row "dav-render's speed-up / sox's" "$(awk -v a="$dav_speedup" -v b="$sox_speedup" 'BEGIN { printf "%.2f", a / b }')" \
  ">= 0.90" 0.9 min
if [ -n "$nosync" ]; then
  read -r r a b < <(paired "env LD_PRELOAD=$nosync $(dav_batch 7)" "$(dav_batch 7)")
  row "flushes' share of the -j 7 batch (1 - $a s without / $b s)" \
    "$(awk -v x="$r" 'BEGIN { printf "%.2f", 1 - x }')" "< 0.25" 0.2499 max
fi
rm -rf "$work/batch" "$work/aired" "$work/soxed" "$work/one.wav"

mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
# Batches of one-frame files, 2 jobs: at most 2 job threads alive, and a
# few hundred bytes a file for its name and its line. The files are cut
# from copies of one file laid end to end: one program, not one a file.
sox -n -r 48000 -c 2 -e floating-point -b 32 "$work/one.wav" synth 1s sine 440
size=$(stat -c %s "$work/one.wav")
cp "$work/one.wav" "$work/copies"
for _ in $(seq 15); do cat "$work/copies" "$work/copies" > "$work/twice" && mv "$work/twice" "$work/copies"; done
declare -A peak
for count in 10 20000; do
  mkdir "$work/many" "$work/many-out"
  head -c $((size * count)) "$work/copies" | split -b "$size" -d -a 5 --additional-suffix=.wav - "$work/many/"
  (cd "$work" && /usr/bin/time -f '%e %M' -o "$work/time" "$render" many/*.wav -o many-out -j 2 --amount 1 >/dev/null 2>&1)
  read -r tm mm < "$work/time"
  printf '  %-62s %6s   (%s s)\n' "batch of $count one-frame files, 2 jobs, peak memory MB" "$(mb "$mm")" "$tm"
  rm -r "$work/many" "$work/many-out"
  peak[$count]=$mm
done
row "20,000 one-frame files' memory less 10 files', MB" "$(mb $((peak[20000] - peak[10])))" "<= 20" 20 max
