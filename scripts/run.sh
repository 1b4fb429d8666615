#!/usr/bin/env bash
# Installs what is missing, builds, and starts the updater window.
#   scripts/run.sh            the window, on the docks attached to this machine
#   scripts/run.sh --sim      the window against a virtual dock (no hardware needed)
#   scripts/run.sh --cli ARGS the command line (korvane-vad ARGS)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"

bin=build/bin
case "${1:-}" in
  --sim) shift; exec "$bin/korvane-vad-sim" run "$@" -- "$PWD/$bin/korvane-vad-updater" ;;
  --cli) shift; exec "$bin/korvane-vad" "$@" ;;
  *) exec "$bin/korvane-vad-updater" "$@" ;;
esac
