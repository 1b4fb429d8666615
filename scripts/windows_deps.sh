#!/usr/bin/env bash
# Builds the third-party libraries of the Windows command line from Debian's own source
# packages (apt-get source), cross-compiled with mingw-w64 as static libraries, into
# build-windows-deps/ (kept between runs: a library already installed there is not built
# again): libusb with its WinUSB backend. nlohmann/json, CLI11 and GoogleTest need no build:
# Debian's headers and sources serve. (libcurl joins with the catalog: docs/windows.md.)
# Needs a deb-src entry for the archive the machine installs from; one is added if missing.
# Usage: scripts/windows_deps.sh   (prints the folder it filled)
set -euo pipefail
cd "$(dirname "$0")/.."
deps=$PWD/build-windows-deps
host=x86_64-w64-mingw32
jobs=$(nproc)
mkdir -p "$deps/src"

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# The same archive as the machine's binary packages, for sources.
ensure_deb_src() {
  if apt-get source --print-uris libusb-1.0 >/dev/null 2>&1; then return; fi
  local list=/etc/apt/sources.list.d/korvane-deb-src
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | $SUDO tee "$list.sources" >/dev/null
  else
    grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | $SUDO tee "$list.list" >/dev/null
  fi
  $SUDO apt-get update -q >/dev/null
}

# Unpacks Debian's source package $1 in src/ (once) and prints its folder, named $2-<version>.
unpacked() {
  local package=$1 prefix=$2 folder
  folder=$(find "$deps/src" -maxdepth 1 -mindepth 1 -type d -name "$prefix-*" | head -n1)
  if [ -z "$folder" ]; then
    (cd "$deps/src" && apt-get source -q "$package" >"$deps/$package-source.log" 2>&1) ||
      { echo "windows_deps: apt-get source $package failed:" >&2; tail -n 20 "$deps/$package-source.log" >&2; exit 1; }
    folder=$(find "$deps/src" -maxdepth 1 -mindepth 1 -type d -name "$prefix-*" | head -n1)
  fi
  echo "$folder"
}

build_libusb() {
  [ -f "$deps/lib/libusb-1.0.a" ] && return
  local folder
  folder=$(unpacked libusb-1.0 libusb-1.0)
  (cd "$folder" && ./configure -q --host=$host --prefix="$deps" --enable-static --disable-shared \
    --disable-examples-build --disable-tests-build && make -s -j"$jobs" && make -s install) >"$deps/libusb.log" 2>&1 ||
    { tail -n 40 "$deps/libusb.log" >&2; exit 1; }
}

ensure_deb_src
build_libusb
echo "$deps"
