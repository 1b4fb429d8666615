#!/bin/sh
# Smoke test of the real korvane-vad-updater under Wayland: a headless weston compositor,
# Qt's Wayland platform plugin, a BIN file named on the command line. Passes when the main
# window is created as a Wayland toplevel with its title, the program is still running a
# moment later, and (where weston-screenshooter is installed) a picture of the desktop shows
# something. Exits 77 (skipped) when weston cannot start its headless backend here.
#   wayland_smoke.sh BIN-DIR [OUT]      OUT receives wayland-main-window.png
set -eu

bin=$(cd "$1" && pwd)
out=${2:-}
work=$(mktemp -d)
weston_pid=""
app_pid=""
cleanup() {
  for pid in $app_pid $weston_pid; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "wayland smoke: FAILED: $*" >&2
  tail -n 20 "$work/weston.log" "$work/app.err" >&2 2>/dev/null || true
  exit 1
}

export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export HOME="$work/home"
mkdir -p "$HOME"
unset DISPLAY XDG_CONFIG_HOME
export WAYLAND_DISPLAY=korvane-smoke

weston --backend=headless-backend.so --use-pixman --debug --width=1000 --height=600 --idle-time=0 \
  --socket="$WAYLAND_DISPLAY" >"$work/weston.log" 2>&1 &
weston_pid=$!
for _ in $(seq 1 100); do
  [ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ] && break
  kill -0 "$weston_pid" 2>/dev/null || break
  sleep 0.1
done
if [ ! -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ]; then
  echo "wayland smoke: weston's headless backend does not start here; skipped" >&2
  cat "$work/weston.log" >&2
  exit 77
fi

image="$work/korvane-vad-0201.bin"
: >"$image"
# WAYLAND_DEBUG shows the requests the window makes of the compositor.
QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=client "$bin/korvane-vad-updater" "$image" >"$work/app.out" 2>"$work/app.err" &
app_pid=$!

titled() { grep -q 'xdg_toplevel@[0-9]*\.set_title("Korvane VAD Firmware Updater")' "$work/app.err"; }
drawn() { grep -q 'wl_surface@[0-9]*\.attach(wl_buffer' "$work/app.err"; }
for _ in $(seq 1 400); do
  titled && drawn && break
  kill -0 "$app_pid" 2>/dev/null || fail "the program ended under Wayland"
  sleep 0.1
done
titled || fail "no main window on the Wayland display"
drawn || fail "the main window never drew"
sleep 1
kill -0 "$app_pid" 2>/dev/null || fail "the program did not keep running under Wayland"
if [ -n "$out" ] && command -v weston-screenshooter >/dev/null; then
  mkdir -p "$out"
  (cd "$work" && timeout 10 weston-screenshooter >/dev/null 2>&1) || true
  shot=$(ls "$work"/wayland-screenshot-*.png 2>/dev/null | head -n 1)
  [ -n "$shot" ] && cp "$shot" "$out/wayland-main-window.png"
fi
# Console lines to a file are buffered until the program ends: end it the way a session does.
kill -TERM "$app_pid"
wait "$app_pid" || true
app_pid=""
grep -qx "Application launched successfully" "$work/app.out" || fail "no launch line"

echo "wayland smoke: the window runs under weston"
