#!/bin/sh
# Replays one trace of this folder against the current build: korvane-vad, run with the
# trace's command line (NAME.cmd), must make exactly the recorded transfers and end with the
# recorded exit status. A difference names the transfer, what was expected and what came.
#   replay_trace.sh BUILD/bin NAME
set -eu
bin=$(cd "$1" && pwd)
name=$2
here=$(cd "$(dirname "$0")" && pwd)
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

expected=$(head -n 1 "$here/$name.cmd")
args=""
for arg in $(tail -n +2 "$here/$name.cmd"); do
  case $arg in *.bin) arg="$here/$arg" ;; esac
  args="$args $arg"
done
set +e
# shellcheck disable=SC2086
HOME=$home "$bin/korvane-vad-sim" run --replay "$here/$name.jsonl" -- "$bin/korvane-vad" $args >"$home/out" 2>"$home/err"
status=$?
set -e
if ! grep -q "replay: every transfer matched the trace" "$home/err" || [ "$status" != "$expected" ]; then
  echo "replay of $name: exit status $status (recorded: $expected)" >&2
  grep "korvane-vad-sim" "$home/err" >&2 || cat "$home/err" >&2
  exit 1
fi
echo "replay of $name: every transfer as recorded, exit status $status"
