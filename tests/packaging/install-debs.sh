#!/usr/bin/env bash
# Installs the Debian packages built in BUILD as a user would, checks what a
# user then has, and purges them, leaving no file or folder of theirs
# behind; purged on every way out too, so that no installed Dav.so outlives
# a failed run and gets found by a later search. A Dav already installed
# is the user's: the run refuses, unless DAV_TEST_PURGE_INSTALLED=1 lets it
# purge that first. Every apt-get waits for the dpkg lock that another apt
# or dpkg holds (up to DAV_TEST_LOCK_SECONDS, 300 unless set) and says what
# apt said when it fails.
# Usage: install-debs.sh BUILD ARDOUR_VST_SCANNER EXAMPLE_CHECK
#   EXAMPLE_CHECK: the host-layer program that checks the example effect
#   (Ardour's VST 3 scanner is found beside its VST 2.x one)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "$1" && pwd)
scanner=$2
vst3_scanner=$(dirname "$scanner")/ardour-vst3-scanner
example_check=$(realpath "$3")
arch=$(dpkg --print-architecture)
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

# shellcheck source=tests/packaging/dav-packages.sh
. "$here/dav-packages.sh"
dav_packages_guard
work=$(mktemp -d)
purge() { purge_dav_packages; }
# On the way out, whatever ended the run: purged, and a failed purge fails it.
cleanup() {
  local status=$?
  purge || status=1
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
failed=0
fail() { echo "FAILED: $*"; failed=1; }

rm -f "$build"/dav_*.deb "$build"/dav-dev_*.deb
# The package build says nothing a packager should act on: no warning from
# CMake or CPack (a package without its dependencies, say).
cmake --build "$build" --target package >"$work/package.log" 2>&1 || { cat "$work/package.log"; exit 1; }
if grep -E 'CMake Warning|CPack Warning|warning:|no dependencies' "$work/package.log"; then
  fail "the package build warns (above)"
else
  echo "the package build warns of nothing"
fi
debs=("$build"/dav_*_"$arch".deb "$build"/dav-dev_*_"$arch".deb)
echo "packages: ${debs[*]##*/}"
lintian --fail-on error --tag-display-limit 0 "${debs[@]}" 2>&1 | grep -v 'root privileges' || true
lintian --fail-on error "${debs[@]}" >/dev/null 2>&1 || fail "lintian reports errors"

# What the packages hold that the machine already has: shared folders.
for deb in "${debs[@]}"; do dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's|^\./|/|; s|/$||'; done |
  sort -u | grep -v '^$' >"$work/paths"
while read -r path; do [ -e "$path" ] && echo "$path"; done <"$work/paths" >"$work/before" || true

apt_get install "${debs[@]}"
dpkg -L dav dav-dev | sort -u >"$work/owned"

# Both packages say what a user may do with them: MIT, in Debian's words.
for package in dav dav-dev; do
  if grep -qx 'License: Expat' "/usr/share/doc/$package/copyright" &&
     grep -q 'Permission is hereby granted, free of charge' "/usr/share/doc/$package/copyright"; then
    echo "/usr/share/doc/$package/copyright says Expat"
  else
    fail "/usr/share/doc/$package/copyright does not say Expat"
  fi
done

# The installed bundle names the license where LV2 hosts read it.
if sordi file:///usr/lib/lv2/Dav.lv2/dav.ttl 2>/dev/null |
   grep -qxF '<urn:dav:air-exciter> <http://usefulinc.com/ns/doap#license> <http://opensource.org/licenses/MIT> .'; then
  echo "the installed bundle's doap:license is MIT"
else
  fail "the installed bundle's dav.ttl gives urn:dav:air-exciter no doap:license MIT"
fi

# README and every page and picture of docs/ beside it, as README links
# them: a doc added to docs/ but not to the install rules fails here.
docs_missing=()
for doc in "$root/README.md" "$root"/docs/*; do
  cmp -s "$doc" "/usr/share/doc/dav/${doc#"$root"/}" || docs_missing+=("${doc#"$root"/}")
done
if [ ${#docs_missing[@]} -eq 0 ]; then
  echo "README and the $(ls "$root/docs" | wc -l) files of docs/ are in /usr/share/doc/dav"
else
  fail "/usr/share/doc/dav lacks or differs in: ${docs_missing[*]}"
fi

# What a user reading the installed pages follows: every relative link and
# picture in them leads to a file the package put there.
links=$(python3 "$root/tests/readme/doc-links.py" /usr/share/doc/dav)
broken=$(while IFS=$'\t' read -r page target path; do
  [ -e "/usr/share/doc/dav/$path" ] || echo "$page: $target"
done <<<"$links")
if [ -z "$links" ]; then
  fail "no link found in /usr/share/doc/dav/README.md and docs/"
elif [ -z "$broken" ]; then
  echo "the $(wc -l <<<"$links") links and pictures of the installed README and docs resolve in /usr/share/doc/dav"
else
  fail "links in /usr/share/doc/dav that lead nowhere:"
  sed 's/^/    /' <<<"$broken"
fi

# LV2 hosts find the bundle where Debian's lilv looks by default.
if env -u LV2_PATH lv2ls | grep -qx 'urn:dav:air-exciter' &&
   env -u LV2_PATH lv2ls | grep -qx 'urn:dav:air-exciter-mono' &&
   env -u LV2_PATH lv2info urn:dav:air-exciter | grep -q 'file:///usr/lib/lv2/Dav.lv2/'; then
  echo "lv2ls lists urn:dav:air-exciter and urn:dav:air-exciter-mono from /usr/lib/lv2"
else
  fail "lv2ls/lv2info do not find the bundle in /usr/lib/lv2"
fi

# CLAP hosts find the plug-in in /usr/lib/clap, where Qtractor's scanner
# loads it as it loads the built one.
qtractor_scan=$(dpkg -L qtractor 2>/dev/null | grep '/qtractor_plugin_scan$' | head -n 1 || true)
if [ -z "$qtractor_scan" ]; then
  fail "no qtractor_plugin_scan (Debian's qtractor) to load /usr/lib/clap/Dav.clap"
elif echo "CLAP:/usr/lib/clap/Dav.clap" | timeout 60 "$qtractor_scan" 2>/dev/null |
     awk -F'|' '$1 == "CLAP" && $2 == "Dav" && $5 == "4:0" && $7 == "/usr/lib/clap/Dav.clap" { found = 1 }
                END { exit !found }'; then
  echo "Qtractor's scanner lists Dav from /usr/lib/clap/Dav.clap"
else
  fail "Qtractor's scanner does not list /usr/lib/clap/Dav.clap"
fi

# Ardour scans the folders on its own default list, with no path set, and
# then knows Dav from /usr/lib/vst and Dav.vst3 from /usr/lib/vst3.
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
unset LXVST_PATH VST_PATH VST3_PATH LV2_PATH DAV_PLUGIN
mkdir -p "$HOME" "$XDG_CONFIG_HOME/ardour7" "$XDG_CACHE_HOME"
cat >"$XDG_CONFIG_HOME/ardour7/config" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour><Config><Option name="hide-dummy-backend" value="0"/></Config></Ardour>
XML
lua_tool=$(command -v ardour8-lua || command -v ardour7-lua)
mapfile -t folders < <(timeout 100 "$lua_tool" -- "$here/ardour-default-path.lua" path 2>/dev/null)
echo "Ardour's default VST folders: ${folders[*]}"
for folder in "${folders[@]}"; do
  for module in "$folder"/*.so; do
    [ -f "$module" ] || continue
    LD_LIBRARY_PATH=$(dirname "$scanner") timeout 60 "$scanner" -f "$module" >>"$work/scan.log" 2>&1 || true
  done
done
# Ardour's session tool only reads what its VST 3 scanner cached, as the
# workstation does after its scan, and lists a cached bundle only where its
# own default path leads it: the installed bundles scanned where they lie.
while read -r bundle; do
  LD_LIBRARY_PATH=$(dirname "$vst3_scanner") timeout 60 "$vst3_scanner" -f "$bundle" >>"$work/scan.log" 2>&1 || true
done < <(grep '\.vst3$' "$work/owned")
listed=$(timeout 100 "$lua_tool" -- "$here/ardour-default-path.lua" list "$work" 2>/dev/null | grep '^vst' || true)
echo "$listed"
if awk '$1 == "vst" && $2 == "Dav" && $3 == "863271511" && $4 == "/usr/lib/vst/Dav.so" {found = 1}
        END {exit !found}' <<<"$listed"; then
  echo "Ardour finds Dav in /usr/lib/vst by its default path"
else
  cat "$work/scan.log"
  fail "Ardour does not list Dav from /usr/lib/vst"
fi
vst3_module=/usr/lib/vst3/Dav.vst3/Contents/$(uname -m)-linux/Dav.so
if awk -v module="$vst3_module" '$1 == "vst3" && $2 == "Dav" && $3 == "B0725AD186B510C26FE0F4A95CFEAEEA" &&
        $4 == module {found = 1} END {exit !found}' <<<"$listed"; then
  echo "Ardour finds Dav.vst3 in /usr/lib/vst3 by its default path"
else
  cat "$work/scan.log"
  fail "Ardour does not list Dav.vst3 from /usr/lib/vst3"
fi

# dav-render from PATH, in an empty folder, finds the plug-in by itself.
mkdir "$work/empty"
if (cd "$work/empty" && PATH=/usr/bin:/bin dav-render --demo >"$work/demo.log" 2>&1) &&
   ls "$work"/empty/dav-demo/*.wav >/dev/null 2>&1; then
  echo "dav-render --demo from PATH: $(cd "$work/empty/dav-demo" && ls | tr '\n' ' ')"
else
  cat "$work/demo.log"
  fail "dav-render --demo from PATH"
fi

# The PipeWire example, where README sends users to copy it from: beside
# README as in the source, so that README's link to it works both ways.
if cmp -s /usr/share/doc/dav/examples/pipewire/dav-air.conf "$root/examples/pipewire/dav-air.conf"; then
  echo "the PipeWire example is in /usr/share/doc/dav/examples/pipewire"
else
  fail "/usr/share/doc/dav/examples/pipewire/dav-air.conf is missing or differs from examples/pipewire/dav-air.conf"
fi

if MANPAGER=cat MANWIDTH=80 man dav-render 2>/dev/null | grep -q 'dav-render - run the Dav'; then
  echo "man dav-render works"
else
  fail "man dav-render"
fi

# The example effect builds against the installed dav-dev, found in /usr.
cp -r "$root/examples" "$work/example"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
if env -u CMAKE_PREFIX_PATH cmake -S "$work/example" -B "$work/example-build" "${generator[@]}" \
     -DCMAKE_BUILD_TYPE=Release >"$work/example.log" 2>&1 &&
   cmake --build "$work/example-build" >>"$work/example.log" 2>&1 &&
   grep -q 'DavBinding_DIR:PATH=/usr/lib' "$work/example-build/CMakeCache.txt" &&
   "$example_check" "$work/example-build/DavGain.so" 2>/dev/null | tail -n 1 | grep -q ' passed, 0 failed$'; then
  echo "the example effect builds against /usr and passes its check"
else
  cat "$work/example.log"
  fail "the example effect against the installed dav-dev"
fi

# Purged, the packages leave nothing of theirs behind.
purge
left=0
while read -r path; do
  if [ -e "$path" ] && ! grep -qxF "$path" "$work/before"; then
    echo "left behind: $path"
    left=1
  fi
done <"$work/owned"
[ $left -eq 0 ] && echo "purged: none of the $(wc -l <"$work/owned") paths the packages owned is left" ||
  fail "the purge left files behind"

exit $failed
