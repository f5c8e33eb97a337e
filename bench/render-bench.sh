#!/usr/bin/env bash
# Streams long files through dav-render and reports its peak memory (for a
# 1-minute and a 10-minute 48 kHz stereo float file, to show it does not grow
# with the length) and its wall time beside sox copying the same file; a
# 10-minute 24-bit WAV read by name and through a pipe (medians of 5); then
# the speed-up of a batch rendered with 2 jobs over 1 job (medians of 5); and
# the peak memory of a batch of 10 and of 20,000 one-frame files, which may
# differ by no more than 20 MB.
# Usage: bench/render-bench.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
render=$build/tools/dav-render
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

measure() {  # prints "seconds peak-kB" for a command
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null 2>&1
  cat "$work/time"
}

for minutes in 1 10; do
  sox -n -r 48000 -c 2 -e floating-point -b 32 "$work/in-$minutes.wav" synth "$((minutes * 60))" pinknoise vol 0.3
done

read -r t1 m1 < <(measure "$render" "$work/in-1.wav" "$work/out-1.wav" --quiet --amount 1)
read -r t10 m10 < <(measure "$render" "$work/in-10.wav" "$work/out-10.wav" --quiet --amount 1)
read -r tr10 mr10 < <(measure "$render" "$work/in-10.wav" "$work/out-10.wav" --amount 1)
read -r tsox msox < <(measure sox "$work/in-10.wav" "$work/copy-10.wav")

mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
printf 'dav-render, 1 min of 48 kHz stereo float:   %6.2f s, peak memory %s MB\n' "$t1" "$(mb "$m1")"
printf 'dav-render, 10 min of 48 kHz stereo float:  %6.2f s, peak memory %s MB\n' "$t10" "$(mb "$m10")"
printf '  the same with the report (loudness):      %6.2f s, peak memory %s MB\n' "$tr10" "$(mb "$mr10")"
printf 'sox copying the same 10 min:                %6.2f s, peak memory %s MB\n' "$tsox" "$(mb "$msox")"

# Reading: a 10-minute 24-bit WAV by name and through a pipe (medians of 5).
sox -n -r 48000 -c 2 -b 24 "$work/in-24.wav" synth 600 pinknoise vol 0.3
median5() { for _ in 1 2 3 4 5; do "$@"; done | sort -n | awk '{ v[NR] = $1 } END { print v[3] }'; }
by_file() { /usr/bin/time -f '%e' -o "$work/time" "$render" "$work/in-24.wav" "$work/out-24.wav" --quiet --amount 1 && cat "$work/time"; }
by_pipe() { /usr/bin/time -f '%e' -o "$work/time" sh -c 'cat "$1" | "$2" - "$3" --quiet --amount 1' sh "$work/in-24.wav" "$render" "$work/out-24.wav" && cat "$work/time"; }
printf 'dav-render, 10 min of 48 kHz stereo 24-bit: %6.2f s by name, %6.2f s through a pipe\n' "$(median5 by_file)" "$(median5 by_pipe)"
rm "$work/in-24.wav" "$work/out-24.wav"

# A batch of 8 one-minute files, each on a fresh thread: 1 job, then 2.
mkdir "$work/batch" "$work/aired"
for i in 1 2 3 4 5 6 7 8; do cp "$work/in-1.wav" "$work/batch/take-$i.wav"; done
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
for jobs in 1 2; do
  for run in 1 2 3 4 5; do
    /usr/bin/time -f '%e' -o "$work/time" "$render" "$work"/batch/*.wav -o "$work/aired" -j "$jobs" --quiet --amount 1
    cat "$work/time"
  done | median > "$work/jobs-$jobs"
done
read -r b1 < "$work/jobs-1"
read -r b2 < "$work/jobs-2"
printf 'batch of 8 one-minute files, 1 job:          %6.2f s\n' "$b1"
printf 'the same batch, 2 jobs:                      %6.2f s (%s x the speed of 1 job, on %s cores)\n' "$b2" \
  "$(awk -v a="$b1" -v b="$b2" 'BEGIN { printf "%.2f", a / b }')" "$(nproc)"

# Batches of one-frame files, 2 jobs: at most 2 job threads alive, and a
# few hundred bytes a file for its name and its line. The files are cut
# from copies of one file laid end to end: one program, not one a file.
sox -n -r 48000 -c 2 -e floating-point -b 32 "$work/one.wav" synth 1s sine 440
size=$(stat -c %s "$work/one.wav")
cp "$work/one.wav" "$work/copies"
for _ in $(seq 15); do cat "$work/copies" "$work/copies" > "$work/twice" && mv "$work/twice" "$work/copies"; done
tool=$(cd "$(dirname "$render")" && pwd)/dav-render
declare -A peak
for count in 10 20000; do
  mkdir "$work/many" "$work/many-out"
  head -c $((size * count)) "$work/copies" | split -b "$size" -d -a 5 --additional-suffix=.wav - "$work/many/"
  read -r tm mm < <(cd "$work" && measure "$tool" many/*.wav -o many-out -j 2 --amount 1)
  printf 'batch of %5d one-frame files, 2 jobs:     %6.2f s, peak memory %s MB\n' "$count" "$tm" "$(mb "$mm")"
  rm -r "$work/many" "$work/many-out"
  peak[$count]=$mm
done
printf '20,000 one-frame files take %s MB more than 10 (at most 20 MB)\n' "$(mb $((peak[20000] - peak[10])))"
