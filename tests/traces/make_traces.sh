#!/bin/sh
# Records the traces of tests/traces with the virtual dock: each case's BIN image (signed
# once, kept beside its trace, since a signature differs each time it is made), its command
# line (NAME.cmd: the expected exit status, then one argument per line, FILE names relative
# to this folder) and its trace (NAME.jsonl). Run it again only when the host's transfers
# change on purpose; the replay tests then pass against the new traces.
#   make_traces.sh BUILD/bin
set -eu
bin=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

[ -f "$here/update-0200.bin" ] || "$bin/korvane-vad-sim" make-image "$here/update-0200.bin" --size 1000 --version 0x0200 >/dev/null

# record NAME EXPECTED-STATUS "SIM OPTIONS" ARGS...
record() {
  name=$1 status=$2 sim_options=$3
  shift 3
  printf '%s\n' "$status" "$@" >"$here/$name.cmd"
  args=""
  for arg in "$@"; do
    case $arg in *.bin) arg="$here/$arg" ;; esac
    args="$args $arg"
  done
  set +e
  # shellcheck disable=SC2086
  (cd "$here" && HOME=$home "$bin/korvane-vad-sim" run $sim_options -- "$bin/korvane-vad" --trace "$here/$name.jsonl" $args) \
    >/dev/null 2>&1
  got=$?
  set -e
  [ "$got" = "$status" ] || { echo "make_traces: $name exited $got, not $status" >&2; exit 1; }
  echo "make_traces: $name.jsonl ($(wc -l <"$here/$name.jsonl") lines)"
}

record version-read 0 "" version
record whole-update 0 "" update --yes update-0200.bin
record failed-signature 1 "--wrong-key" update --yes update-0200.bin
record unplug 1 "--unplug-after 40" update --yes update-0200.bin
record busy-controller 0 "--busy sfwd:3" update --yes update-0200.bin
