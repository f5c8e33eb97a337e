#!/usr/bin/env bash
# Checks a Windows module's export and import tables: it exports the given
# symbols and nothing else (by default a VST 2.x module's main and
# VSTPluginMain), and imports only DLLs every Windows has.
# Usage: check-dll.sh MODULE.dll [EXPORT...]
set -euo pipefail
dll=$1
shift
expected=("${@:-main VSTPluginMain}")
expected=$(tr ' ' '\n' <<<"${expected[*]}" | sort | tr '\n' ' ')
table=$(x86_64-w64-mingw32-objdump -p "$dll")

exports=$(awk '/\[Ordinal\/Name Pointer\] Table/{on=1; next} on && /^[ \t]*\[/{print $NF; next} on{on=0}' <<<"$table" | sort | tr '\n' ' ')
imports=$(awk '/DLL Name:/{print $3}' <<<"$table" | sort -u | tr '\n' ' ')
echo "exports: $exports"
echo "imports: $imports"

status=0
[ "$exports" = "$expected" ] || { echo "unexpected exports"; status=1; }
for dll_name in $imports; do
  case "${dll_name,,}" in
    kernel32.dll|user32.dll|msvcrt.dll|advapi32.dll|ntdll.dll|ucrtbase.dll|api-ms-win-*) ;;
    *) echo "imports a DLL a Windows machine may lack: $dll_name"; status=1 ;;
  esac
done
exit $status
