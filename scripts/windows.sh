#!/usr/bin/env bash
# The Windows stage: cross-builds the core and its tests for 64-bit Windows (mingw-w64, POSIX
# threads) and runs the tests under Wine, without a display. The third-party libraries come
# from Debian's source packages (scripts/windows_deps.sh, kept in build-windows-deps/).
# Usage: scripts/windows.sh   (scripts/test.sh windows runs it)
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(g++-mingw-w64-x86-64-posix wine64 dpkg-dev googletest nlohmann-json3-dev libcli11-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "windows: installing ${missing[*]}"
  $SUDO apt-get update -q
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

deps=$(bash scripts/windows_deps.sh)
cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_WINDOWS_DEPS="$deps" >/dev/null
cmake --build build-windows -j"$(nproc)"

# A Wine prefix of the stage's own, made once; no display, no Wine chatter.
export WINEPREFIX=$PWD/build-windows/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
export PATH=$PATH:/usr/lib/wine  # Debian's wine64 package keeps wine64 and wineserver there
[ -d "$WINEPREFIX" ] || wine64 wineboot --init >/dev/null 2>&1
wineserver --persistent=60 >/dev/null 2>&1 || true
status=0
(cd build-windows && ctest --output-on-failure --timeout 300 -j"$(nproc)") || status=$?
wineserver --kill >/dev/null 2>&1 || true
exit "$status"
