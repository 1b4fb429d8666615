#!/bin/sh
# Pictures of every window and dialog of korvane-vad-updater, drawn offscreen, into
# docs/screenshots/ (or the folder given as the first argument):
#   ./            English at 100 %          2x/   English at 200 % (QT_SCALE_FACTOR=2)
#   14pt/         English with a 14-point desktop font
#   de/, fr/      German and French at 100 %
# Where xvfb-run and xdotool are installed, it also runs the real program under a virtual X
# server against a virtual dock and keeps its pictures in xvfb/; where weston is installed, a
# German window under a headless Wayland compositor goes to wayland/.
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

# The open panel starts in Downloads: give it a tidy home, with fixed names and fixed dates
# so that the pictures change only when the windows do.
scratch=/tmp/korvane-vad-firmware
rm -rf "$scratch"
mkdir -p "$scratch/Downloads" "$scratch/.config"
trap 'rm -rf "$scratch" "$scratch.log"' EXIT
: >"$scratch/Downloads/korvane-vad-0102.bin"
: >"$scratch/Downloads/korvane-vad-0101.bin"
: >"$scratch/Downloads/release-notes.txt"
touch -d "2026-01-15 10:00" "$scratch"/Downloads/*

# folder, language, scale, then the program's own options
shoot() {
  folder=$1 language=$2 scale=$3
  shift 3
  mkdir -p "$folder"
  # Qt's offscreen platform prints harmless warnings; show them only when something failed.
  if ! (cd "$scratch" && HOME="$scratch" XDG_CONFIG_HOME="$scratch/.config" LANG="$language" LANGUAGE= LC_ALL= \
        LC_MESSAGES= QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=$scale "$build/bin/ui_screenshots" "$folder" "$@") \
        2>"$scratch.log"; then
    cat "$scratch.log" >&2
    exit 1
  fi
}
shoot "$out" C.UTF-8 1
shoot "$out/2x" C.UTF-8 2
shoot "$out/14pt" C.UTF-8 1 --font-points 14
shoot "$out/de" de_DE.UTF-8 1
shoot "$out/fr" fr_FR.UTF-8 1
echo "screenshots: offscreen pictures in $out, $out/2x, $out/14pt, $out/de and $out/fr"

if command -v xvfb-run >/dev/null && command -v xdotool >/dev/null; then
  if cmake --build "$build" -j"$(nproc)" --target korvane-vad-updater korvane-vad-sim window_grab >/dev/null 2>&1; then
    "$root/tests/ui/xvfb_smoke.sh" "$build/bin" "$out/xvfb" 2>"$scratch.log" || { cat "$scratch.log" >&2; exit 1; }
  else
    echo "screenshots: the virtual dock's launcher is not built here; no pictures under X" >&2
  fi
fi

if command -v weston >/dev/null; then
  cmake --build "$build" -j"$(nproc)" --target korvane-vad-updater >/dev/null 2>&1 &&
    LANG=de_DE.UTF-8 LANGUAGE= LC_ALL= LC_MESSAGES= "$root/tests/ui/wayland_smoke.sh" "$build/bin" "$out/wayland" \
      2>"$scratch.log" || { cat "$scratch.log" >&2; exit 1; }
fi
