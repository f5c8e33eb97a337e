#!/usr/bin/env bash
# The packages of two architectures hold the same files and depend on the
# same packages (versions aside): a cross-built package is no poorer copy.
# Usage: compare-debs.sh DIR_A DIR_B   (each with dav_*.deb and dav-dev_*.deb)
set -euo pipefail
a=$1
b=$2
status=0
for package in dav dav-dev; do
  deb_a=$(ls "$a"/"${package}"_*.deb)
  deb_b=$(ls "$b"/"${package}"_*.deb)
  paths() { dpkg-deb --contents "$1" | awk '{print $6}' | sort; }
  depends() { dpkg-deb -f "$1" Depends | tr ',' '\n' | sed 's/(.*)//; s/[[:space:]]//g; /^$/d' | sort; }
  for what in paths depends; do
    if ! diff <($what "$deb_a") <($what "$deb_b"); then
      echo "$package: the $what differ between $(basename "$deb_a") and $(basename "$deb_b")"
      status=1
    fi
  done
  echo "$(basename "$deb_a") and $(basename "$deb_b"): $(paths "$deb_a" | wc -l) paths, depends on $(depends "$deb_a" | tr '\n' ' ')"
  dpkg-deb --info "$deb_b" | sed -n 's/^ \(Architecture\|Version\): /  /p'
done
exit $status
