#!/bin/sh
# Pictures of every window and dialog of korvane-vad-updater, drawn offscreen, at 100 % and
# 200 % scale (QT_SCALE_FACTOR=2), into docs/screenshots/ and docs/screenshots/2x/ (or the
# folder given as the first argument). Where xvfb-run and xdotool are installed, it also runs the real
# program under a virtual X server against a virtual dock and keeps its pictures in xvfb/.
#   scripts/screenshots.sh [output-folder]
# Builds in build-screenshots/ unless KORVANE_BUILD_DIR names another build folder.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-"$root/docs/screenshots"}
build=${KORVANE_BUILD_DIR:-"$root/build-screenshots"}

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DKORVANE_BUILD_BENCH=OFF >/dev/null
fi
build=$(cd "$build" && pwd)
cmake --build "$build" -j"$(nproc)" --target ui_screenshots >/dev/null

# The open panel shows the folder it starts in: give it a tidy one, with a fixed name and
# fixed dates so that the pictures change only when the windows do.
scratch=/tmp/korvane-vad-firmware
rm -rf "$scratch"
mkdir -p "$scratch"
trap 'rm -rf "$scratch" "$scratch.log"' EXIT
: >"$scratch/korvane-vad-0102.bin"
: >"$scratch/korvane-vad-0101.bin"
: >"$scratch/release-notes.txt"
touch -d "2026-01-15 10:00" "$scratch"/*

mkdir -p "$out/2x"
for scale in 1 2; do
  folder=$out
  [ "$scale" = 1 ] || folder=$out/${scale}x
  # Qt's offscreen platform prints harmless warnings; show them only when something failed.
  if ! (cd "$scratch" && QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=$scale \
        "$build/bin/ui_screenshots" "$folder") 2>"$scratch.log"; then
    cat "$scratch.log" >&2
    exit 1
  fi
done
echo "screenshots: offscreen pictures in $out and $out/2x"

if command -v xvfb-run >/dev/null && command -v xdotool >/dev/null; then
  if cmake --build "$build" -j"$(nproc)" --target korvane-vad-updater korvane-vad-sim window_grab >/dev/null 2>&1; then
    "$root/tests/ui/xvfb_smoke.sh" "$build/bin" "$out/xvfb" 2>"$scratch.log" || { cat "$scratch.log" >&2; exit 1; }
  else
    echo "screenshots: the virtual dock's launcher is not built here; no pictures under X" >&2
  fi
fi
