#!/usr/bin/env bash
# The packages of two architectures hold the same files and depend on the
# same packages (versions aside): a cross-built package is no poorer copy.
# The one path that differs, the VST 3 module's folder, must name each
# package's own machine.
# Usage: compare-debs.sh DIR_A DIR_B   (each with dav_*.deb and dav-dev_*.deb)
set -euo pipefail
a=$1
b=$2
status=0
for package in dav dav-dev; do
  deb_a=$(ls "$a"/"${package}"_*.deb)
  deb_b=$(ls "$b"/"${package}"_*.deb)
  # Dav.vst3 keeps its module in a folder named after the machine
  # (Contents/x86_64-linux/): each package's must be its own architecture's.
  paths() {
    local folder
    case $(dpkg-deb -f "$1" Architecture) in
      amd64) folder=x86_64-linux ;;
      arm64) folder=aarch64-linux ;;
      *) folder=unknown ;;
    esac
    dpkg-deb --contents "$1" | awk '{print $6}' | sed "s|/Contents/$folder/|/Contents/MACHINE/|" | sort
  }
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
