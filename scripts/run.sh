#!/usr/bin/env bash
# Installs what is missing, builds, and starts the updater window.
#   scripts/run.sh            the window, on the docks attached to this machine
#   scripts/run.sh --sim      the window against a virtual dock (no hardware needed), with a
#                             signed demo image filled in: press Next to update the dock
#   scripts/run.sh --cli ARGS the command line (korvane-vad ARGS)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

bin=build/bin
# Only the programs this run starts are built (the tests are left to scripts/test.sh).
build() { cmake --build build -j"$(nproc)" --target "$@"; }

# A signed image that the virtual dock accepts, made once in the cache folder.
demo_image() {
  local image="${XDG_CACHE_HOME:-$HOME/.cache}/korvane-vad/demo-firmware-0x0200.bin"
  if [ ! -f "$image" ]; then
    mkdir -p "$(dirname "$image")"
    "$bin/korvane-vad-sim" make-image "$image" --size 65536 --pattern mixed --version 0x0200 >&2
  fi
  printf '%s\n' "$image"
}

case "${1:-}" in
  --sim)
    shift
    build korvane-vad-updater korvane-vad-sim
    image=$(demo_image)
    exec "$bin/korvane-vad-sim" run "$@" -- "$PWD/$bin/korvane-vad-updater" "$image" ;;
  --cli) shift; build korvane-vad; exec "$bin/korvane-vad" "$@" ;;
  *) build korvane-vad-updater; exec "$bin/korvane-vad-updater" "$@" ;;
esac
