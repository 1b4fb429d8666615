#!/bin/sh
# The desktop files: the entry is valid, opens BIN firmware files and has German and French
# texts; the shared-mime-info entry (in a database of a test home) knows a firmware image by
# its header, with or without the .bin name, and leaves every other .bin file's type alone.
# Usage: desktop_files.sh SOURCE-DIR
set -u
src="$1"
fail() { echo "FAIL: $*"; exit 1; }
entry="$src/packaging/korvane-vad-updater.desktop"
type=application/x-korvane-vad-firmware

desktop-file-validate "$entry" || fail "desktop-file-validate"
grep -qx "MimeType=$type;" "$entry" || fail "the entry opens $type"
for key in Name GenericName Comment; do
  for lang in de fr; do
    grep -q "^$key\[$lang\]=." "$entry" || fail "$key[$lang] is missing"
  done
done

command -v gio >/dev/null || fail "gio (libglib2.0-bin) is needed to ask the MIME database"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/mime/packages" "$home/files"
cp "$src/packaging/mime/korvane-vad-updater.xml" "$home/mime/packages/"
update-mime-database "$home/mime" 2>/dev/null || fail "update-mime-database"
files="$home/files"
printf '\001\000\357\254firmware' > "$files/dock.bin"
printf '\001\000\357\254firmware' > "$files/dock-image"
printf '\177ELF\002\001\001' > "$files/other.bin"
head -c 256 /dev/urandom | tr '\001' '\002' > "$files/random.bin"
typeof() {
  XDG_DATA_HOME="$home" XDG_DATA_DIRS=/usr/share gio info -a standard::content-type "$1" 2>/dev/null |
    sed -n 's/^ *standard::content-type: //p'
}
for case in "dock.bin $type" "dock-image $type" "random.bin application/octet-stream"; do
  set -- $case
  got=$(typeof "$files/$1")
  [ "$got" = "$2" ] || fail "$1: expected $2, got '$got'"
done
elf=$(typeof "$files/other.bin")
[ "$elf" != "$type" ] || fail "another program's .bin file is not a firmware image"
echo "PASS"
