#!/usr/bin/env bash
# Builds the Debian packages the Debian way (dpkg-buildpackage -us -uc on a copy of the source,
# taking the programs from a built build folder so that nothing is compiled twice) and checks
# them as Debian's own tools do: the source package, the -dbgsym packages, what each package holds, lintian, the AppStream metadata, the desktop
# entry, the man pages, the programs' hardening and the maintainer scripts. As root (and not
# from inside a dpkg run) it also installs both packages, runs the programs from their
# installed paths and purges the packages again.
#
# Usage: check_package.sh SOURCE_DIR BUILD_DIR
# Exit status: 0 when every check passed, 1 otherwise.
# Under CI (CI set) a missing checking tool is a failure; elsewhere its checks are skipped.
set -uo pipefail

updater=korvane-vad-updater
sim=korvane-vad-sim
icon_sizes=(16 24 32 48 64 128 256)
doc_files=(copyright changelog.gz)

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

if [ $# -ne 2 ] || [ ! -f "$1/debian/control" ] || [ ! -f "$2/CMakeCache.txt" ]; then
  echo "usage: $0 SOURCE_DIR BUILD_DIR (the source, and a built build folder of it)" >&2
  exit 2
fi
source_dir=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
work=$(mktemp -d)
installed_by_us=()

cleanup() {
  if [ "${#installed_by_us[@]}" -gt 0 ]; then
    echo "cleanup: purging ${installed_by_us[*]}"
    dpkg --purge "${installed_by_us[@]}" >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A checking tool: present, or a failure under CI and a note elsewhere.
have_tool() {
  command -v "$1" >/dev/null 2>&1 && return 0
  if [ -n "${CI:-}" ]; then fail "$1 is not installed (scripts/setup.sh installs it)"; else echo "note: $1 not installed; its checks are skipped"; fi
  return 1
}

have_tool_file() {
  [ -f "$1" ] && return 0
  if [ -n "${CI:-}" ]; then fail "$1 is missing (scripts/setup.sh installs it)"; else echo "note: $1 missing; its checks are skipped"; fi
  return 1
}

# --- Build the packages ------------------------------------------------------------------
packages=("$updater")
[ -x "$build/bin/$sim" ] && packages+=("$sim")
declare -A deb

# The source as a release tarball holds it: the files git knows (or, outside git, everything
# but build trees), in a folder named after the version.
copy_source() {
  local version into
  version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
  into="$work/src/$updater-$version"
  mkdir -p "$into"
  if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$source_dir" && git ls-files -co --exclude-standard | tar -cf - -T -) | tar -xf - -C "$into"
  else
    tar -C "$source_dir" --exclude='./build*' --exclude='./obj-*' -cf - . | tar -xf - -C "$into"
  fi
  echo "$into"
}

build_packages() {
  local tree out package
  tree=$(copy_source)
  out=$(dirname "$tree")
  if ! (cd "$tree" && KORVANE_BUILT_TREE="$build" dpkg-buildpackage -us -uc) >"$work/dpkg-buildpackage.log" 2>&1; then
    cat "$work/dpkg-buildpackage.log" >&2
    echo "FAIL: dpkg-buildpackage -us -uc did not build the packages" >&2
    exit 1
  fi
  changes=$(find "$out" -maxdepth 1 -name "${updater}_*.changes" | head -n 1)
  local tarball
  tarball=$(find "$out" -maxdepth 1 -name "${updater}_*.tar.xz" | head -n 1)
  if [ -n "$tarball" ] && [ -n "$(find "$out" -maxdepth 1 -name "${updater}_*.dsc")" ]; then
    pass "source package $(basename "$tarball") (3.0 native)"
    if tar -tf "$tarball" | grep -Eq '^[^/]+/(build|build-[^/]*|obj-[^/]*)/'; then
      fail "the source package holds a build tree"
    else
      pass "the source package holds no build tree"
    fi
  else
    fail "dpkg-buildpackage made no source package"
  fi
  for package in "${packages[@]}"; do
    deb[$package]=$(find "$out" -maxdepth 1 -name "${package}_*.deb" | head -n 1)
    if [ -z "${deb[$package]}" ]; then
      cat "$work/dpkg-buildpackage.log" >&2
      echo "FAIL: dpkg-buildpackage left no ${package}_*.deb in $out" >&2
      exit 1
    fi
    pass "built $(basename "${deb[$package]}")"
    if [ -n "$(find "$out" -maxdepth 1 -name "${package}-dbgsym_*.deb")" ]; then
      pass "built ${package}-dbgsym"
    else
      fail "no ${package}-dbgsym package"
    fi
    dpkg-deb -x "${deb[$package]}" "$work/root"
    dpkg-deb -c "${deb[$package]}" >"$work/$package.listing"
    awk '{print $NF}' "$work/$package.listing" | sed 's|^\./||; /\/$/d; /^$/d' >"$work/$package.files"
  done
  [ ${#packages[@]} -eq 2 ] || echo "note: $sim was not built (no umockdev); its package is not checked"
}

# --- What each package holds ---------------------------------------------------------------
all_files() { local p; for p in "${packages[@]}"; do cat "$work/$p.files"; done; }

expect_file() {  # package, path inside it without the leading /
  if grep -qxF "$2" "$work/$1.files"; then pass "$1 has /$2"; else fail "$1 has no /$2${3:+ ($3)}"; fi
}

expect_program() {  # package, program
  expect_file "$1" "usr/bin/$2" "is its install(TARGETS ...) rule in place, with the right COMPONENT?"
  grep -qE "^-rwxr-xr-x .* \./usr/bin/$2\$" "$work/$1.listing" && pass "/usr/bin/$2 is mode 0755" \
    || fail "/usr/bin/$2 is missing or not mode 0755"
}

check_updater_files() {
  local p=$updater size
  expect_program $p korvane-vad-updater
  expect_program $p korvane-vad
  expect_file $p usr/share/applications/korvane-vad-updater.desktop
  expect_file $p usr/share/mime/packages/korvane-vad-updater.xml
  expect_file $p usr/share/metainfo/io.github.korvane.VadUpdater.metainfo.xml
  for size in "${icon_sizes[@]}"; do
    expect_file $p "usr/share/icons/hicolor/${size}x${size}/apps/korvane-vad-updater.png"
  done
  expect_file $p usr/share/icons/hicolor/scalable/apps/korvane-vad-updater.svg
  expect_file $p usr/share/man/man1/korvane-vad.1.gz
  expect_file $p usr/share/man/man1/korvane-vad-updater.1.gz
  expect_file $p usr/share/bash-completion/completions/korvane-vad
  expect_file $p usr/share/zsh/vendor-completions/_korvane-vad
  expect_file $p usr/share/fish/vendor_completions.d/korvane-vad.fish
  rules=$(grep -E '^usr/lib/udev/rules\.d/[0-9]+-[^/]+\.rules$' "$work/$p.files" || true)
  if [ "$(printf '%s\n' "$rules" | grep -c .)" -eq 1 ]; then
    pass "has udev rule /$rules"
  else
    fail "expected exactly one udev rule in /usr/lib/udev/rules.d, found: ${rules:-none}"
    rules=""
  fi
  if grep -q "$sim" "$work/$p.files"; then fail "$p holds files of the virtual dock: $(grep "$sim" "$work/$p.files" | tr '\n' ' ')"; fi
}

check_sim_files() {
  local p=$sim
  expect_program $p korvane-vad-sim
  expect_file $p usr/share/man/man1/korvane-vad-sim.1.gz
  local extra
  extra=$(grep -vE "^usr/bin/$sim\$|^usr/share/man/man1/$sim\.1\.gz\$|^usr/share/doc/$sim/" "$work/$p.files" || true)
  [ -z "$extra" ] && pass "$p holds only the virtual dock" || fail "$p holds more than the virtual dock: $(tr '\n' ' ' <<<"$extra")"
}

check_docs() {
  local package file
  for package in "${packages[@]}"; do
    for file in "${doc_files[@]}"; do expect_file "$package" "usr/share/doc/$package/$file"; done
  done
  # One file in two packages would make dpkg refuse to install the second.
  local shared
  if [ ${#packages[@]} -eq 2 ]; then
    shared=$(comm -12 <(sort "$work/$updater.files") <(sort "$work/$sim.files"))
    [ -z "$shared" ] && pass "no file is in both packages" || fail "files in both packages: $(tr '\n' ' ' <<<"$shared")"
  fi
  local changelog="$work/root/usr/share/doc/$updater/changelog.gz" top version
  [ -f "$changelog" ] || return
  top=$(gzip -dc "$changelog" | head -n 1 | sed -n 's/^[^ ]* (\([^)]*\)).*/\1/p')
  version=$(dpkg-deb -f "${deb[$updater]}" Version)
  [ "$top" = "$version" ] && pass "changelog's latest entry is version $version" \
    || fail "changelog's latest entry is '$top', the package version $version (add an entry to debian/changelog)"
}

# --- The udev rule's fields (Debian 12's udevadm cannot verify a rule) -----------------------
check_udev_rule() {
  [ -n "$rules" ] || return
  local rule="$work/root/$rules" number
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

# --- Desktop entry, AppStream metadata, man pages, icons -------------------------------------
check_desktop_entry() {
  local entry="$work/root/usr/share/applications/korvane-vad-updater.desktop"
  [ -f "$entry" ] || return
  if have_tool desktop-file-validate; then
    if desktop-file-validate "$entry"; then pass "desktop entry is valid"; else fail "desktop-file-validate rejects the desktop entry"; fi
  fi
  grep -qx 'Exec=korvane-vad-updater %f' "$entry" && pass "desktop entry starts korvane-vad-updater" \
    || fail "desktop entry's Exec is not korvane-vad-updater"
  grep -qx 'Icon=korvane-vad-updater' "$entry" && pass "desktop entry names the installed icon" \
    || fail "desktop entry's Icon is not korvane-vad-updater"
}

check_metainfo() {
  local metainfo="$work/root/usr/share/metainfo/io.github.korvane.VadUpdater.metainfo.xml"
  [ -f "$metainfo" ] || return
  if have_tool appstreamcli; then
    if appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" 2>&1; then
      pass "appstreamcli validates the metadata"
    else
      cat "$work/appstream.log" >&2
      fail "appstreamcli validate rejects the metadata"
    fi
  fi
  grep -qF '<launchable type="desktop-id">korvane-vad-updater.desktop</launchable>' "$metainfo" \
    && pass "metadata launches the installed desktop entry" || fail "metadata's launchable is not korvane-vad-updater.desktop"
  # Software centres offer the application for a plugged-in dock through these.
  local vendor
  for vendor in 0451 3171; do
    grep -qF "<modalias>usb:v${vendor}pACE1d*</modalias>" "$metainfo" && pass "metadata provides modalias usb:v${vendor}pACE1d*" \
      || fail "metadata does not provide the modalias usb:v${vendor}pACE1d*"
  done
}

check_man_pages() {
  local file page
  while read -r file; do
    page=$(basename "$file" .1.gz)
    if gzip -dc "$work/root/$file" | grep -q '^\.TH '; then pass "man page $page(1) is a compressed troff page"; else fail "man page $page(1) is not compressed troff"; fi
    if have_tool mandoc; then
      # Clean at every level mandoc reports, style notes included.
      if gzip -dc "$work/root/$file" | mandoc -T lint >"$work/mandoc.log" 2>&1 && [ ! -s "$work/mandoc.log" ]; then
        pass "mandoc -T lint finds nothing to report in $page(1)"
      else
        cat "$work/mandoc.log" >&2
        fail "mandoc -T lint warns about $page(1)"
      fi
    fi
  done < <(all_files | grep -E '^usr/share/man/man1/.*\.1\.gz$')
  file="$work/root/usr/share/man/man1/korvane-vad.1.gz"
  local code
  for code in 0 1 2 3 4; do
    [ -f "$file" ] && { gzip -dc "$file" | grep -qx "\.B $code" || fail "man page korvane-vad(1) does not document exit status $code"; }
  done
}

check_icons() {
  local size file dims
  for size in "${icon_sizes[@]}"; do
    file="$work/root/usr/share/icons/hicolor/${size}x${size}/apps/korvane-vad-updater.png"
    [ -f "$file" ] || continue
    # PNG width and height are big-endian at bytes 16 and 20.
    dims=$(od -An -tu1 -j16 -N8 "$file" | awk '{print $3*256+$4 "x" $7*256+$8}')
    [ "$dims" = "${size}x${size}" ] && pass "icon ${size}x${size} has that size" \
      || fail "icon in ${size}x${size} is $dims"
  done
}

# --- Shell completions -----------------------------------------------------------------------
# Completes LINE (the words so far, the last one being completed) with the package's bash
# completion and prints the candidates.
bash_complete() {
  bash -c '
    source /usr/share/bash-completion/bash_completion
    source "$1"
    function=$(complete -p korvane-vad | sed -n "s/.*-F \([^ ]*\) .*/\1/p")
    read -ra COMP_WORDS <<<"$2"
    [[ $2 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 )) COMP_LINE=$2 COMP_POINT=${#2}
    "$function" korvane-vad "${COMP_WORDS[-1]}" "${COMP_WORDS[-2]}"
    printf "%s\n" "${COMPREPLY[@]}"' bash "$1" "$2"
}

check_completions() {
  local root="$work/root/usr/share" shell file
  for shell in bash:bash-completion/completions/korvane-vad zsh:zsh/vendor-completions/_korvane-vad \
               fish:fish/vendor_completions.d/korvane-vad.fish; do
    file="$root/${shell#*:}"
    [ -f "$file" ] || continue
    if ! command -v "${shell%%:*}" >/dev/null 2>&1; then echo "note: ${shell%%:*} not installed; its completion is not checked"; continue; fi
    "${shell%%:*}" -n "$file" && pass "${shell%%:*} reads its completion" || fail "${shell%%:*} cannot read /${file#"$work/root/"}"
  done
  file="$root/bash-completion/completions/korvane-vad"
  [ -f "$file" ] && have_tool_file /usr/share/bash-completion/bash_completion || return
  local line want got
  for line in "korvane-vad |list version update inspect --json --device" \
              "korvane-vad --json up|update" "korvane-vad update --|--yes --no-wait" \
              "korvane-vad version --|--wait"; do
    got=$(bash_complete "$file" "${line%%|*}" | tr '\n' ' ')
    for want in ${line#*|}; do
      grep -qw -- "$want" <<<"$got" || { fail "bash completes '${line%%|*}' to '$got', without $want"; continue 2; }
    done
    pass "bash completes '${line%%|*}' with ${line#*|}"
  done
}

# --- Debian's own checks ---------------------------------------------------------------------
# The whole upload (source, packages, -dbgsym) at --pedantic: not even an info or pedantic tag.
check_lintian() {
  have_tool lintian || return
  if lintian --pedantic --fail-on error,warning,info,pedantic --no-tag-display-limit "$changes" \
    >"$work/lintian.log" 2>&1 && ! grep -Eq '^[EWIP]: ' "$work/lintian.log"; then
    pass "lintian --pedantic finds nothing in the source and the packages"
  else
    cat "$work/lintian.log" >&2
    fail "lintian --pedantic finds tags"
  fi
}

check_hardening() {
  have_tool hardening-check || return
  local program
  while read -r program; do
    # PIE, stack protector, fortified libc calls, read-only relocations bound at start-up.
    if hardening-check --nocfprotection "$work/root/$program" >"$work/hardening.log" 2>&1; then
      pass "hardening-check passes /$program"
    else
      cat "$work/hardening.log" >&2
      fail "hardening-check fails /$program"
    fi
  done < <(all_files | grep -E '^usr/bin/')
}

# --- Control fields and maintainer scripts ----------------------------------------------
depends_on() { grep -qE "(^|, )$2( |,|$)" <<<"$(dpkg-deb -f "${deb[$1]}" Depends)"; }

check_control() {
  local package field
  for package in "${packages[@]}"; do
    [ "$(dpkg-deb -f "${deb[$package]}" Package)" = "$package" ] && pass "package name $package" || fail "package name is not $package"
    [ "$(dpkg-deb -f "${deb[$package]}" Section)" = "utils" ] && pass "$package: section utils" || fail "$package: section is not utils"
    [ -n "$(dpkg-deb -f "${deb[$package]}" Maintainer)" ] && pass "$package: maintainer set" || fail "$package: no maintainer"
    echo "$package Depends: $(dpkg-deb -f "${deb[$package]}" Depends)"
  done
  # Libraries the programs link: their presence shows dpkg-shlibdeps did its work.
  for field in libc6 libusb-1.0-0 libsystemd0 libqt6widgets6; do
    depends_on $updater $field && pass "$updater depends on $field" || fail "$updater: Depends lacks $field"
  done
  # Only the virtual dock needs umockdev: users of real docks do not get test tools.
  for field in umockdev libumockdev0; do
    depends_on $updater $field && fail "$updater depends on $field, which only the virtual dock needs"
    [ ${#packages[@]} -eq 2 ] && { depends_on $sim $field && pass "$sim depends on $field" || fail "$sim: Depends lacks $field"; }
  done
  dpkg-deb -e "${deb[$updater]}" "$work/control"
  local script
  for script in postinst postrm; do
    if [ -x "$work/control/$script" ] && sh -n "$work/control/$script"; then
      pass "$script is an executable shell script"
    else
      fail "$script is missing, not executable or not valid sh"
    fi
  done
}

# The maintainer scripts run against a stand-in udevadm and a stand-in /run/udev. Each case:
# script, argument, whether udev runs, what udevadm does (log, fail or missing), the calls
# expected (";"-separated, in order).
check_maintainer_scripts() {
  [ -f "$work/control/postinst" ] || return
  local bin="$work/udev-bin" run="$work/run-udev"
  mkdir -p "$bin/log" "$bin/fail" "$bin/missing"
  printf '#!/bin/sh\necho "$*" >>"%s"\n' "$work/udevadm.calls" >"$bin/log/udevadm"
  printf '#!/bin/sh\necho "udevadm: no udev here" >&2\nexit 1\n' >"$bin/fail/udevadm"
  chmod +x "$bin/log/udevadm" "$bin/fail/udevadm"
  local trigger="trigger --action=change --subsystem-match=usb --attr-match=idVendor=%s --attr-match=idProduct=ace1"
  local reload_and_trigger
  reload_and_trigger="control --reload-rules;$(printf "$trigger" 0451);$(printf "$trigger" 3171)"
  local cases=(
    "postinst configure running log $reload_and_trigger"
    "postrm remove running log $reload_and_trigger"
    "postrm purge running log $reload_and_trigger"
    "postinst configure stopped log -"
    "postinst configure running fail -"
    "postrm purge running fail -"
    "postinst configure running missing -"
    "postrm remove running missing -"
    "postinst abort-upgrade running log -"
    "postrm upgrade running log -"
  )
  local entry script argument udev udevadm expected output status calls
  for entry in "${cases[@]}"; do
    read -r script argument udev udevadm expected <<<"$entry"
    rm -rf "$run" "$work/udevadm.calls"
    [ "$udev" = running ] && mkdir -p "$run"
    sed "s|/run/udev|$run|g" "$work/control/$script" >"$work/$script.under-test"
    output=$(PATH="$bin/$udevadm" /bin/sh "$work/$script.under-test" "$argument" 2>&1)
    status=$?
    calls=$( [ -f "$work/udevadm.calls" ] && paste -sd ';' "$work/udevadm.calls" || echo -)
    if [ "$status" -eq 0 ] && [ -z "$output" ] && [ "$calls" = "$expected" ]; then
      pass "$script $argument (udev $udev, udevadm $udevadm): silent, status 0, udevadm calls as expected"
    else
      fail "$script $argument (udev $udev, udevadm $udevadm): status $status, output '$output', udevadm calls '$calls', expected '$expected'"
    fi
  done
}

# --- Install, run, purge ---------------------------------------------------------------
install_run_purge() {
  if [ "$(id -u)" -ne 0 ]; then echo "note: not root; install, run and purge skipped"; return; fi
  if [ -n "${DPKG_RUNNING_VERSION:-}" ]; then echo "note: inside a dpkg run; install skipped"; return; fi
  if [ "$failures" -ne 0 ]; then echo "note: not installing packages that failed their checks"; return; fi
  local package
  for package in "${packages[@]}"; do
    if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "installed"; then
      echo "note: $package is already installed here; install, run and purge skipped to leave it alone"
      return
    fi
  done
  installed_by_us=("${packages[@]}")
  local log="$work/install.log" debs=()
  for package in "${packages[@]}"; do debs+=("${deb[$package]}"); done
  if command -v apt-get >/dev/null 2>&1; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
      -o DPkg::Lock::Timeout=300 "${debs[@]}" >"$log" 2>&1
  else
    dpkg -i "${debs[@]}" >"$log" 2>&1
  fi || { cat "$log" >&2; fail "installing ${packages[*]} failed"; return; }
  pass "installed ${packages[*]}"

  local program help programs=(korvane-vad)
  [ ${#packages[@]} -eq 2 ] && programs+=("$sim")
  for program in "${programs[@]}"; do
    if help=$("/usr/bin/$program" --help 2>&1); then
      pass "/usr/bin/$program --help runs from the installed path"
    else
      echo "$help" >&2
      fail "/usr/bin/$program --help failed"
    fi
  done
  [ -f "/$rules" ] && pass "udev rule installed" || fail "udev rule not installed"

  if dpkg --purge "${packages[@]}" >"$log" 2>&1; then
    installed_by_us=()
    pass "purged ${packages[*]}"
  else
    cat "$log" >&2
    fail "dpkg --purge ${packages[*]} failed"
  fi
  local left=""
  for package in "${packages[@]}"; do
    while read -r file; do
      [ -e "/$file" ] && [ ! -d "/$file" ] && left+=" /$file"
    done <"$work/$package.files"
  done
  [ -z "$left" ] && pass "purge removed every file" || fail "files left behind after the purge:$left"
}

rules=""
build_packages
check_updater_files
[ ${#packages[@]} -eq 2 ] && check_sim_files
check_docs
check_udev_rule
check_desktop_entry
check_metainfo
check_man_pages
check_icons
check_completions
check_control
check_maintainer_scripts
check_hardening
check_lintian
install_run_purge

if [ "$failures" -ne 0 ]; then
  echo "package check: $failures check(s) failed" >&2
  exit 1
fi
echo "package check: all checks passed"
