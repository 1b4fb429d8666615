#!/usr/bin/env bash
# Style and static checks with the committed .clang-format and .clang-tidy:
#   - the include arrows of src/ against docs/architecture.md's table (scripts/check_layers.py);
#   - clang-format: every C++ file of src/, tests/, bench/ and fuzz/ is already formatted;
#   - clang-tidy (bugprone, performance, concurrency) over the core's sources (src/ without
#     the Qt folders), from build/compile_commands.json (configured here if missing).
# Usage: scripts/lint.sh
set -euo pipefail
cd "$(dirname "$0")/.."

echo "== include arrows"
python3 scripts/check_layers.py

echo "== clang-format"
git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' |
  xargs clang-format --dry-run --Werror

echo "== clang-tidy over the core"
[ -f build/compile_commands.json ] || cmake -S . -B build >/dev/null
git ls-files 'src/*.cpp' | grep -v -e '^src/ui/' -e '^src/app/' |
  xargs -P"$(nproc)" -n4 clang-tidy -p build --quiet 2> >(grep -v '^[0-9]* warnings\? generated\.$' >&2)
echo "lint: clean"
