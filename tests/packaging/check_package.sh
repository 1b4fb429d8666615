#!/usr/bin/env bash
# Builds the Debian package from a configured and built build folder and checks what it
# holds. As root (and not from inside a dpkg run) it also installs the package, runs the
# command line from its installed path and purges the package again.
#
# Usage: check_package.sh BUILD_DIR
# Exit status: 0 when every check passed, 1 otherwise.
set -uo pipefail

package=korvane-vad-updater
programs=(korvane-vad-updater korvane-vad korvane-vad-sim)
icon_sizes=(16 32 48 64 128 256)
man_pages=(korvane-vad korvane-vad-updater korvane-vad-sim)

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

if [ $# -ne 1 ] || [ ! -f "$1/CPackConfig.cmake" ]; then
  echo "usage: $0 BUILD_DIR (a configured build folder with CPackConfig.cmake)" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
work=$(mktemp -d)
installed_by_us=0

cleanup() {
  if [ "$installed_by_us" -eq 1 ]; then
    echo "cleanup: purging $package"
    dpkg --purge "$package" >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# --- Build the package -------------------------------------------------------------------
build_package() {
  local out="$build/package"
  rm -rf "$out"
  if ! (cd "$build" && "${CPACK:-cpack}" -G DEB -B "$out") >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    echo "FAIL: cpack -G DEB did not build the package" >&2
    exit 1
  fi
  deb=$(find "$out" -maxdepth 1 -name "${package}_*.deb" | head -n 1)
  if [ -z "$deb" ]; then
    cat "$work/cpack.log" >&2
    echo "FAIL: cpack left no ${package}_*.deb in $out" >&2
    exit 1
  fi
  pass "built $(basename "$deb")"
}

# --- What the package holds --------------------------------------------------------------
expect_file() {  # path inside the package, without the leading ./
  if grep -qxF "./$1" "$work/files"; then pass "has /$1"; else fail "the package has no /$1${2:+ ($2)}"; fi
}

check_file_list() {
  dpkg-deb -c "$deb" >"$work/listing" || { fail "dpkg-deb -c cannot read $deb"; return; }
  awk '{print $NF}' "$work/listing" >"$work/files"
  for program in "${programs[@]}"; do
    expect_file "usr/bin/$program" "is its install(TARGETS ...) rule in place?"
    if grep -qE "^-rwxr-xr-x .* \./usr/bin/$program\$" "$work/listing"; then
      pass "/usr/bin/$program is executable"
    elif grep -qxF "./usr/bin/$program" "$work/files"; then
      fail "/usr/bin/$program is not mode 0755"
    fi
  done
  expect_file "usr/share/applications/korvane-vad-updater.desktop"
  for size in "${icon_sizes[@]}"; do
    expect_file "usr/share/icons/hicolor/${size}x${size}/apps/korvane-vad-updater.png"
  done
  expect_file "usr/share/icons/hicolor/scalable/apps/korvane-vad-updater.svg"
  for page in "${man_pages[@]}"; do
    expect_file "usr/share/man/man1/$page.1.gz"
  done
  rules=$(grep -E '^\./usr/lib/udev/rules\.d/[0-9]+-[^/]+\.rules$' "$work/files" || true)
  if [ "$(printf '%s\n' "$rules" | grep -c .)" -eq 1 ]; then
    pass "has udev rule ${rules#.}"
  else
    fail "expected exactly one udev rule in /usr/lib/udev/rules.d, found: ${rules:-none}"
    rules=""
  fi
}

# --- The udev rule's fields (Debian 12's udevadm cannot verify a rule) -----------------------
check_udev_rule() {
  [ -n "$rules" ] || return
  local rule="$work/root/${rules#./}" number
  number=$(basename "$rule" | cut -d- -f1)
  if [ "$((10#$number))" -lt 73 ]; then
    pass "udev rule number $number sorts before 73-seat-late.rules"
  else
    fail "udev rule number $number is not below 73: uaccess would never be applied"
  fi
  local vendor line
  for vendor in 0451 3171; do
    line=$(grep -v '^[[:space:]]*#' "$rule" | grep -iE "idVendor\}==\"$vendor\"" | grep -iE 'idProduct\}=="ace1"' || true)
    if [ -z "$line" ]; then
      fail "udev rule has no match for $vendor:ace1"
      continue
    fi
    local field missing=""
    for field in 'SUBSYSTEM=="usb"' 'ENV{DEVTYPE}=="usb_device"' 'TAG+="uaccess"' 'GROUP="plugdev"' 'MODE="0660"'; do
      grep -qF "$field" <<<"$line" || missing+=" $field"
    done
    if [ -z "$missing" ]; then
      pass "udev rule gives the usb_device $vendor:ace1 uaccess, GROUP plugdev, MODE 0660"
    else
      fail "udev rule for $vendor:ace1 lacks$missing: $line"
    fi
  done
  # No world-writable mode anywhere: the last digit of a MODE is what others may do.
  local modes
  modes=$(grep -v '^[[:space:]]*#' "$rule" | grep -oE 'MODE:?="[0-7]+"' | grep -oE '[0-7]+' || true)
  if grep -qE '[2367]$' <<<"$modes"; then
    fail "udev rule grants a world-writable MODE: $(tr '\n' ' ' <<<"$modes")"
  else
    pass "udev rule grants no world-writable mode"
  fi
}

# --- Desktop entry, man pages, icons ---------------------------------------------------
check_desktop_entry() {
  local entry="$work/root/usr/share/applications/korvane-vad-updater.desktop"
  [ -f "$entry" ] || return
  if command -v desktop-file-validate >/dev/null 2>&1; then
    if desktop-file-validate "$entry"; then pass "desktop entry is valid"; else fail "desktop-file-validate rejects the desktop entry"; fi
  else
    echo "note: desktop-file-validate not installed; the desktop entry's syntax is not checked"
  fi
  grep -qx 'Exec=korvane-vad-updater %f' "$entry" && pass "desktop entry starts korvane-vad-updater" \
    || fail "desktop entry's Exec is not korvane-vad-updater"
  grep -qx 'Icon=korvane-vad-updater' "$entry" && pass "desktop entry names the installed icon" \
    || fail "desktop entry's Icon is not korvane-vad-updater"
}

check_man_pages() {
  local page file
  for page in "${man_pages[@]}"; do
    file="$work/root/usr/share/man/man1/$page.1.gz"
    [ -f "$file" ] || continue
    if gzip -dc "$file" | grep -q '^\.TH '; then pass "man page $page(1) is a compressed troff page"; else fail "man page $page(1) is not compressed troff"; fi
  done
  for page in korvane-vad; do
    file="$work/root/usr/share/man/man1/$page.1.gz"
    [ -f "$file" ] || continue
    local code
    for code in 0 1 2 3 4; do
      gzip -dc "$file" | grep -qx "\.B $code" || fail "man page $page(1) does not document exit status $code"
    done
  done
}

check_icons() {
  local size file
  for size in "${icon_sizes[@]}"; do
    file="$work/root/usr/share/icons/hicolor/${size}x${size}/apps/korvane-vad-updater.png"
    [ -f "$file" ] || continue
    # PNG width and height are big-endian at bytes 16 and 20.
    local dims
    dims=$(od -An -tu1 -j16 -N8 "$file" | awk '{print $3*256+$4 "x" $7*256+$8}')
    [ "$dims" = "${size}x${size}" ] && pass "icon ${size}x${size} has that size" \
      || fail "icon in ${size}x${size} is $dims"
  done
}

# --- Control fields and maintainer scripts ----------------------------------------------
check_control() {
  local field
  [ "$(dpkg-deb -f "$deb" Package)" = "$package" ] && pass "package name $package" || fail "package name is not $package"
  [ "$(dpkg-deb -f "$deb" Section)" = "utils" ] && pass "section utils" || fail "section is not utils"
  [ -n "$(dpkg-deb -f "$deb" Maintainer)" ] && pass "maintainer set" || fail "no maintainer"
  [ -n "$(dpkg-deb -f "$deb" Description)" ] && pass "description set" || fail "no description"
  local depends
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "Depends: $depends"
  # Libraries the programs link: their presence shows dpkg-shlibdeps did its work.
  for field in libc6 libusb-1.0-0 libsystemd0 libqt6widgets6; do
    grep -qE "(^|, )$field( |,|$)" <<<"$depends" && pass "depends on $field" || fail "Depends lacks $field"
  done
  dpkg-deb -e "$deb" "$work/control"
  local script
  for script in postinst postrm; do
    if [ -x "$work/control/$script" ] && sh -n "$work/control/$script"; then
      pass "$script is an executable shell script"
    else
      fail "$script is missing, not executable or not valid sh"
    fi
    grep -q 'udevadm control --reload-rules' "$work/control/$script" && grep -q '/run/udev' "$work/control/$script" \
      && pass "$script reloads udev only where it runs" || fail "$script does not reload udev with a guard"
  done
}

# --- Install, run, purge ---------------------------------------------------------------
install_run_purge() {
  if [ "$(id -u)" -ne 0 ]; then echo "note: not root; install, run and purge skipped"; return; fi
  if [ -n "${DPKG_RUNNING_VERSION:-}" ]; then echo "note: inside a dpkg run; install skipped"; return; fi
  if [ "$failures" -ne 0 ]; then echo "note: not installing a package that failed its checks"; return; fi
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "installed"; then
    echo "note: $package is already installed here; install, run and purge skipped to leave it alone"
    return
  fi
  installed_by_us=1
  local log="$work/install.log"
  if command -v apt-get >/dev/null 2>&1; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
      -o DPkg::Lock::Timeout=300 "$deb" >"$log" 2>&1
  else
    dpkg -i "$deb" >"$log" 2>&1
  fi || { cat "$log" >&2; fail "installing $(basename "$deb") failed"; return; }
  pass "installed $(basename "$deb")"

  local help
  if help=$(/usr/bin/korvane-vad --help 2>&1); then
    pass "/usr/bin/korvane-vad --help runs from the installed path"
    grep -q "update" <<<"$help" || fail "korvane-vad --help does not mention the update command"
  else
    echo "$help" >&2
    fail "/usr/bin/korvane-vad --help failed"
  fi
  [ -f /usr/lib/udev/rules.d/"$(basename "${rules:-none}")" ] && pass "udev rule installed" || fail "udev rule not installed"

  if dpkg --purge "$package" >"$log" 2>&1; then
    installed_by_us=0
    pass "purged $package"
  else
    cat "$log" >&2
    fail "dpkg --purge $package failed"
  fi
  [ ! -e /usr/bin/korvane-vad ] && [ ! -e /usr/lib/udev/rules.d/"$(basename "${rules:-none}")" ] \
    && pass "purge removed the files" || fail "files left behind after the purge"
}

build_package
check_file_list
dpkg-deb -x "$deb" "$work/root"
check_udev_rule
check_desktop_entry
check_man_pages
check_icons
check_control
install_run_purge

if [ "$failures" -ne 0 ]; then
  echo "package check: $failures check(s) failed" >&2
  exit 1
fi
echo "package check: all checks passed"
