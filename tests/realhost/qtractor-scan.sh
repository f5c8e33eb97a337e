#!/usr/bin/env bash
# Qtractor's plug-in scanner as a real CLAP host's load check: it reads
# "CLAP:FILE" lines on its standard input, loads each file, and prints a
# line for each plug-in it finds there, "CLAP|name|audio ins:outs|MIDI
# ins:outs|parameters in:out|..."; it needs no display and exits 0 whatever
# it found, so an empty answer is the failure. Dav must be listed with its
# stereo ports and four parameters, and a file that is no CLAP plug-in
# (the VST 2.x module) listed not at all, so that a scanner that echoed
# its input would not pass.
# Usage: qtractor-scan.sh SCANNER DAV.clap NOT-A-CLAP
set -uo pipefail
scanner=$1 clap=$2 other=$3
passed=0 failed=0
scan() { echo "CLAP:$1" | timeout 60 "$scanner" 2>/dev/null; }

answer=$(scan "$clap")
echo "$answer"
if awk -F'|' -v file="$clap" '$1 == "CLAP" && $2 == "Dav" && $3 == "2:2" && $4 == "0:0" && $5 == "4:0" &&
    $7 == file { found = 1 } END { exit !found }' <<<"$answer"; then
  passed=$((passed + 1))
else
  echo "Qtractor's scanner did not list Dav as CLAP|Dav|2:2|0:0|4:0|...|$clap|"
  failed=$((failed + 1))
fi
answer=$(scan "$other")
if [ -z "$answer" ]; then
  passed=$((passed + 1))
else
  echo "the scanner listed a file that is no CLAP plug-in: $answer"
  failed=$((failed + 1))
fi
echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
