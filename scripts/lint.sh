#!/usr/bin/env bash
# Style and static checks with the committed .clang-format and .clang-tidy:
#   - the include arrows of src/ against docs/architecture.md's table (scripts/check_layers.py);
#   - clang-format: every C++ file of src/, tests/, bench/ and fuzz/ is already formatted;
#   - clang-tidy (bugprone, performance, concurrency) over the core's sources (src/ without
#     the Qt folders, and without the Windows forms in windows/ and cng/, which the Windows
#     build compiles with warnings as errors), each file on its own, from the compile commands
#     of a configured (not built) tree without unity batches, build-lint/ (the test trees
#     compile files in batches).
# Usage: scripts/lint.sh [--changed]
#   --changed  clang-tidy only over the core's files that differ from origin/main (or HEAD)
#              and the files that include a changed header: the daily loop.
set -euo pipefail
cd "$(dirname "$0")/.."

echo "== include arrows"
python3 scripts/check_layers.py

echo "== clang-format"
git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' |
  xargs clang-format --dry-run --Werror

echo "== clang-tidy over the core"
cmake -S . -B build-lint -DKORVANE_UNITY_BUILD=OFF -DKORVANE_BUILD_GUI=OFF -DKORVANE_BUILD_TESTS=OFF \
  -DKORVANE_BUILD_BENCH=OFF >/dev/null
core_files() { git ls-files 'src/*.cpp' | grep -v -e '^src/ui/' -e '^src/app/' -e '/windows/' -e '/cng/'; }
if [ "${1:-}" = "--changed" ]; then
  base=$(git rev-parse -q --verify origin/main || git rev-parse HEAD)
  changed=$( (git diff --name-only "$base" -- src; git ls-files --others --exclude-standard src) | sort -u)
  headers=$(echo "$changed" | grep '\.h$' | sed 's|^src/||' || true)
  files=$(core_files | while read -r f; do
    if echo "$changed" | grep -qx "$f" || { [ -n "$headers" ] && grep -qF -f <(echo "$headers") "$f"; }; then echo "$f"; fi
  done)
else
  files=$(core_files)
fi
if [ -n "$files" ]; then
  echo "$files" | xargs -P"$(nproc)" -n4 clang-tidy -p build-lint --quiet \
    2> >(grep -v '^[0-9]* warnings\? generated\.$' >&2)
fi
echo "lint: clean"
