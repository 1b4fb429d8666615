#!/usr/bin/env bash
# Style and static checks with the committed .clang-format and .clang-tidy:
#   - clang-format: the lines changed against BASE (default: main) must already be formatted
#     (git clang-format --diff), so that older files are not reformatted wholesale;
#   - clang-tidy (bugprone, performance, concurrency) over the core's sources (src/ without
#     the Qt folders), from build/compile_commands.json.
# Usage: scripts/lint.sh [BASE]
set -euo pipefail
cd "$(dirname "$0")/.."
base=${1:-main}

echo "== clang-format on the lines changed since $base"
if ! diff=$(git clang-format --quiet --diff "$(git merge-base "$base" HEAD)" -- 'src/*' 'tests/*' 'bench/*'); then
  true
fi
if [ -n "$diff" ] && [ "$diff" != "no modified files to format" ]; then
  echo "$diff"
  echo "clang-format: the lines above are not formatted (run git clang-format $base)"
  exit 1
fi

echo "== clang-tidy over the core"
[ -f build/compile_commands.json ] || cmake -S . -B build >/dev/null
git ls-files 'src/*.cpp' | grep -v -e '^src/ui/' -e '^src/app/' |
  xargs -P"$(nproc)" -n4 clang-tidy -p build --quiet
