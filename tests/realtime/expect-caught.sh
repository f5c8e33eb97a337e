#!/bin/sh
# Runs a host under the real-time watch over a module that must fail it:
# the host must exit 1, naming the call the module made and the module in
# that call's stack.
# Usage: expect-caught.sh CALL MODULE_FILE_NAME HOST ARGUMENTS...
call=$1
module=$2
shift 2
report=$("$@" 2>&1)
status=$?
printf '%s\n' "$report"
[ "$status" -eq 1 ] || { echo "expected exit status 1, got $status"; exit 1; }
printf '%s\n' "$report" | grep -q "on a watched thread: $call, from" || { echo "the report names no $call"; exit 1; }
printf '%s\n' "$report" | grep -q "$module" || { echo "no frame of $module in the stack"; exit 1; }
