#!/bin/sh
# Pictures of every window and dialog of korvane-vad-updater, drawn offscreen, at 100 % and
# 200 % scale, into docs/screenshots/ (or the folder given as the first argument).
#   scripts/screenshots.sh [output-folder]
# Builds the picture tool in build-screenshots/ unless KORVANE_BUILD_DIR names a configured
# build folder that has it.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-"$root/docs/screenshots"}
build=${KORVANE_BUILD_DIR:-"$root/build-screenshots"}

if [ ! -x "$build/bin/ui_screenshots" ]; then
  cmake -S "$root" -B "$build" -DKORVANE_BUILD_BENCH=OFF >/dev/null
  cmake --build "$build" -j"$(nproc)" --target ui_screenshots >/dev/null
fi

build=$(cd "$build" && pwd)

# The open panel shows the folder it starts in: give it a tidy one.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
: >"$scratch/korvane-vad-0102.bin"
: >"$scratch/korvane-vad-0101.bin"
: >"$scratch/release-notes.txt"

mkdir -p "$out/1x" "$out/2x"
export QT_QPA_PLATFORM=offscreen
for scale in 1 2; do
  # Qt's offscreen platform prints harmless warnings; show them only when something failed.
  if ! (cd "$scratch" && QT_SCALE_FACTOR=$scale "$build/bin/ui_screenshots" "$out/${scale}x") 2>"$scratch/log"; then
    cat "$scratch/log" >&2
    exit 1
  fi
done
echo "screenshots written to $out/1x and $out/2x"
