#!/usr/bin/env bash
# Scans a module with Ardour's own VST 2.x scanner, the program the Ardour
# workstation runs on every plug-in before offering it, and checks what the
# scan recorded: two inputs, two outputs, replacing, no editor, no
# instrument, and each EXPECTED text (the module's own ID, name...).
# Usage: ardour-scan.sh SCANNER MODULE [EXPECTED...]
set -euo pipefail
scanner=$1
module=$2
shift 2
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

output=$(HOME=$home LD_LIBRARY_PATH=$(dirname "$scanner") "$scanner" -f -v "$module" 2>&1) || {
  echo "the scan failed:"; echo "$output"; exit 1; }
echo "$output"

failed=0
for expected in 'n_inputs="2"' 'n_outputs="2"' 'can_process_replace="1"' 'has_editor="0"' \
                'is_instrument="0"' "$@"; do
  if ! grep -qF -- "$expected" <<<"$output"; then
    echo "missing from the scan: $expected"
    failed=1
  fi
done
exit $failed
