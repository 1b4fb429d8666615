#!/bin/sh
# The window's quit question during a run, under a real window manager (openbox on a virtual X
# server), with real input (XTest, through xdotool): the question asked from the main window
# (Ctrl+Q) must come up on top of the always-on-top progress window and be answerable; after
# "Don't Quit" the update goes on and Abort answers again; Abort, then Quit, stops the run at a
# task boundary: every register block the dock received is whole and the reboot went out.
#   window_manager_quit.sh BIN-DIR      (run inside xvfb-run, or let it start one itself)
set -eu
export QT_QPA_PLATFORM=xcb
export LANG=C.UTF-8 LANGUAGE= LC_ALL= LC_MESSAGES=

bin=$(cd "$1" && pwd)
command -v openbox >/dev/null 2>&1 || { echo "wm: openbox is not installed" >&2; exit 77; }
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$bin"
fi

work=$(mktemp -d)
app_pid=""
wm_pid=""
cleanup() {
  if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then kill -9 "$app_pid" 2>/dev/null || true; fi
  if [ -n "$wm_pid" ]; then kill "$wm_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "wm: FAILED: $*" >&2
  cat "$work/app.out" "$work/app.err" >&2 2>/dev/null || true
  exit 1
}

wait_window() {
  timeout "$1" xdotool search --sync --onlyvisible --name "^$2\$" 2>/dev/null | head -n 1
}

# Stacking order of the managed windows, bottom to top, as decimal IDs.
stacking() {
  xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g' | tr ' ' '\n' | while read -r id; do
    [ -n "$id" ] && printf '%d\n' "$id"
  done
}

# True when window $1 is above window $2.
above() {
  order=$(stacking)
  first=$(printf '%s\n' "$order" | grep -n -x "$1" | cut -d: -f1)
  second=$(printf '%s\n' "$order" | grep -n -x "$2" | cut -d: -f1)
  [ -n "$first" ] && [ -n "$second" ] && [ "$first" -gt "$second" ]
}

openbox --sm-disable >/dev/null 2>&1 &
wm_pid=$!
sleep 1

export HOME="$work/home"
unset XDG_CONFIG_HOME
mkdir -p "$HOME"
image="$work/korvane-vad-0201.bin"
log="$work/transfers.txt"
"$bin/korvane-vad-sim" make-image "$image" --size 65536 --version 0x0201 >/dev/null
"$bin/korvane-vad-sim" run --version 0x0100 --latency-us 3000 --transfer-log "$log" \
  -- "$bin/korvane-vad-updater" >"$work/app.out" 2>"$work/app.err" &
app_pid=$!

main=$(wait_window 30 "Korvane VAD Firmware Updater") || true
[ -n "$main" ] || fail "the main window did not appear"
xdotool windowactivate --sync "$main"
sleep 0.5
xdotool type --delay 2 "$image"
xdotool key Return
progress=$(wait_window 20 "Updating dock firmware") || true
[ -n "$progress" ] || fail "the progress window did not appear"
sleep 1

# Ctrl+Q on the main window: the question comes up above the progress window.
xdotool windowactivate --sync "$main" 2>/dev/null || true
xdotool key ctrl+q
question=$(wait_window 10 "Quit confirmation") || true
[ -n "$question" ] || fail "Ctrl+Q showed no question"
above "$question" "$progress" || fail "the quit question is hidden under the progress window"
xdotool windowactivate --sync "$question" 2>/dev/null || true
xdotool key Escape  # Don't Quit
sleep 0.5
if xdotool search --onlyvisible --name "^Quit confirmation\$" >/dev/null 2>&1; then
  fail "the question could not be answered"
fi
kill -0 "$app_pid" 2>/dev/null || fail "Don't Quit ended the application"

# Abort answers again: its question, then Quit, stops the run at a task boundary.
xdotool windowactivate --sync "$progress" 2>/dev/null || true
xdotool key space  # the focused Abort button
question=$(wait_window 10 "Quit confirmation") || true
[ -n "$question" ] || fail "Abort does not answer after the first question"
above "$question" "$progress" || fail "Abort's question is hidden under the progress window"
xdotool windowactivate --sync "$question" 2>/dev/null || true
xdotool key Tab space  # Quit (the default is Don't Quit)
status=0
for _ in $(seq 1 200); do
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$app_pid" 2>/dev/null && fail "Quit did not end the application within 20 s"
wait "$app_pid" || status=$?
app_pid=""

python3 - "$log" <<'EOF' || fail "the dock's transfers after the stop are wrong"
import sys
rows = [line.split() for line in open(sys.argv[1]) if line.strip()]
missing = 0
for fields in rows:
    named = dict(f.split("=", 1) for f in fields[3:] if "=" in f)
    write, index, size = fields[2] == "OUT", int(named["index"], 16), len(named.get("data", "")) // 2
    if missing:
        assert write and index == 0 and size <= missing, "a register block was cut: %s" % " ".join(fields)
        missing -= size
    elif write:
        missing = max(index - size, 0)
assert missing == 0, "the last register block is unfinished"
fields_of = [dict(f.split("=", 1) for f in r[3:] if "=" in f) for r in rows]
commands = [named.get("data", "") for r, named in zip(rows, fields_of) if r[2] == "OUT" and int(named["value"], 16) == 0x1E]
assert commands and commands[-1].upper() == "44535254", "the reboot is not the last command: %s" % commands[-3:]
EOF
grep -q "Update interrupted" "$HOME/Downloads/firmware_update_log.txt" || fail "the log does not say the update was interrupted"
if grep -q "Flash failed." "$HOME/Downloads/firmware_update_log.txt"; then fail "a stopped run blamed the controller"; fi
echo "wm: the quit questions were on top and answerable; the stop ended at a task boundary (status $status)"
