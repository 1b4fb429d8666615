#!/usr/bin/env bash
# Renders the scalable icon into the PNG sizes that are committed beside it.
# Needs rsvg-convert (Debian: librsvg2-bin). Run after changing the SVG.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 24 32 48 64 128 256; do
  rsvg-convert --width "$size" --height "$size" --output "korvane-vad-updater-${size}.png" korvane-vad-updater.svg
done
