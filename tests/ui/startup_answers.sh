#!/bin/sh
# korvane-vad-updater before any display: --help and --version are answered with no display
# at all, and without a display the program prints one clear line and exits 1 (no abort, no
# core dump). A window that must end on SIGTERM during its launch ends with 143.
# Usage: startup_answers.sh PATH-TO-korvane-vad-updater
set -u
app="$1"
fail() { echo "FAIL: $*"; exit 1; }
nodisplay() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@"; }

out=$(nodisplay "$app" --help) || fail "--help exits 0"
echo "$out" | grep -q "^Usage: korvane-vad-updater" || fail "--help prints the usage: $out"
for flag in --version -V; do
  out=$(nodisplay "$app" "$flag") || fail "$flag exits 0"
  echo "$out" | grep -Eqx "korvane-vad-updater [0-9]+\.[0-9]+\.[0-9]+ \(build [^)]+\)" || fail "$flag prints the version: $out"
done

err=$(nodisplay "$app" 2>&1 >/dev/null)
status=$?
[ "$status" -eq 1 ] || fail "without a display: exit 1, got $status ($err)"
[ "$(printf '%s\n' "$err" | wc -l)" -eq 1 ] || fail "without a display: one line, got: $err"
echo "$err" | grep -q "korvane-vad for the command line" || fail "the line points at korvane-vad: $err"

# On the offscreen platform the window starts; SIGTERM ends it through the event loop.
QT_QPA_PLATFORM=offscreen "$app" >/dev/null 2>&1 &
pid=$!
sleep 2
kill -TERM "$pid"
wait "$pid"
status=$?
[ "$status" -eq 143 ] || fail "SIGTERM ends the window with 143, got $status"
echo "PASS"
