#!/bin/sh
# Smoke test of the real korvane-vad-updater under a virtual X server, against one virtual
# dock on the emulated USB bus, driven by keyboard input only: type the BIN path, Return
# (Next), wait for the progress window and the success dialog, Return (Confirm), Ctrl+Q.
# Saves main-window.png, progress-window.png and success-dialog.png into OUT.
#   xvfb_smoke.sh BIN-DIR OUT      (run inside xvfb-run, or let it start one itself)
set -eu
# A real X window: the suite's offscreen setting must not reach the application.
export QT_QPA_PLATFORM=xcb
# It looks for the English window titles, whatever the language of the machine it runs on.
export LANG=C.UTF-8 LANGUAGE= LC_ALL= LC_MESSAGES=

bin=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$bin" "$out"
fi

work=$(mktemp -d)
app_pid=""
cleanup() {
  if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then kill "$app_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "smoke: FAILED: $*" >&2
  echo "--- application output ---" >&2
  cat "$work/app.out" "$work/app.err" >&2 2>/dev/null || true
  exit 1
}

# Waits (at most $1 seconds) for a visible window whose title is exactly $2; prints its ID.
wait_window() {
  timeout "$1" xdotool search --sync --onlyvisible --name "^$2\$" 2>/dev/null | head -n 1
}

export HOME="$work/home"
unset XDG_CONFIG_HOME
mkdir -p "$HOME"
image="$work/korvane-vad-0201.bin"
"$bin/korvane-vad-sim" make-image "$image" --size 8192 --version 0x0201 >/dev/null

# Every transfer takes a few milliseconds, so the progress window stays up long enough to be seen.
"$bin/korvane-vad-sim" run --version 0x0100 --latency-us 8000 --reboot-delay-ms 200 --dump-flash "$work/flash.bin" \
  -- "$bin/korvane-vad-updater" >"$work/app.out" 2>"$work/app.err" &
app_pid=$!

main=$(wait_window 30 "Korvane VAD Firmware Updater") || true
[ -n "$main" ] || fail "the main window did not appear"
xdotool windowfocus --sync "$main"
sleep 0.5
xdotool type --delay 2 "$image"
"$bin/window_grab" "$main" "$out/main-window.png" || fail "could not grab the main window"
xdotool key Return

progress=$(wait_window 20 "Updating dock firmware") || true
[ -n "$progress" ] || fail "the progress window did not appear"
sleep 2
"$bin/window_grab" "$progress" "$out/progress-window.png" || fail "could not grab the progress window"

success=$(wait_window 120 "Firmware update successful!") || true
[ -n "$success" ] || fail "the success dialog did not appear"
sleep 0.5
if xdotool search --onlyvisible --name "^Updating dock firmware\$" >/dev/null 2>&1; then
  fail "the progress window is still up under the success dialog"
fi
"$bin/window_grab" "$success" "$out/success-dialog.png" || fail "could not grab the success dialog"
xdotool windowfocus --sync "$success"
xdotool key Return
sleep 0.5
if xdotool search --onlyvisible --name "^Firmware update successful!\$" >/dev/null 2>&1; then
  fail "Confirm did not close the success dialog"
fi

# No update runs now: Ctrl+Q ends the application at once.
xdotool windowfocus --sync "$main"
xdotool key ctrl+q
status=0
for _ in $(seq 1 100); do
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$app_pid" 2>/dev/null; then fail "Ctrl+Q did not end the application"; fi
wait "$app_pid" || status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "the application ended with status $status"

grep -qx "Application launched successfully" "$work/app.out" || fail "no launch line on standard output"
grep -q "Application launched successfully" "$HOME/Documents/update_log.txt" || fail "no launch line in update_log.txt"
[ -s "$HOME/Downloads/firmware_update_log.txt" ] || fail "no protocol log"
[ -s "$work/flash.bin" ] || fail "the dock's flash was not written"
echo "smoke: update completed; pictures in $out"
