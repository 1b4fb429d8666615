#!/usr/bin/env bash
# Installs what is missing, builds, and runs the tests through CTest, in stages:
#   quick  the full build (window, command line, virtual dock) and every test of it but the
#          Debian packages' checks (label package);
#   package  the Debian packages built the Debian way from the full build's programs
#          (dpkg-buildpackage; lintian --pedantic, appstreamcli, desktop-file-validate,
#          mandoc, hardening-check, install and purge);
#   asan   the core libraries and their tests under AddressSanitizer + UndefinedBehaviorSanitizer;
#   tsan   every test that starts threads under ThreadSanitizer (docs/testing.md says which
#          and why the others are left out);
#   fuzz   the libFuzzer target over the BIN checks, inspection and reply decoding, for a
#          bounded time from its committed corpus;
#   lint   the style and static checks (scripts/lint.sh: include arrows, clang-format, clang-tidy).
#   windows  the Windows cross build under Wine (scripts/windows.sh); not part of "all": CI runs
#          it after the whole check.
# Usage: scripts/test.sh [all | quick | package | asan | tsan | fuzz | lint | windows]...
# With no stage, or "all", every stage but windows runs in that order: the whole check.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
# Tests run two per core: most of the command-line cases wait on the virtual dock, and the
# ones that time the program run alone (RUN_SERIAL).
test_jobs=$((jobs * 2))
export QT_QPA_PLATFORM=offscreen
# Ninja for new build trees (a tree keeps the generator it was made with).
export CMAKE_GENERATOR=${CMAKE_GENERATOR:-Ninja}

normal_tree() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j"$jobs"
}

stage_quick() {
  echo "== full build and tests"
  normal_tree
  (cd build && ctest --output-on-failure --timeout 600 -j"$test_jobs" -LE package)
}

stage_package() {
  echo "== Debian packages"
  normal_tree
  (cd build && ctest --output-on-failure --timeout 900 -L package)
}

stage_asan() {
  echo "== core under AddressSanitizer and UndefinedBehaviorSanitizer"
  # The USB tests run (and are listed) under umockdev's preload, which comes before ASan's runtime.
  export ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
  export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DKORVANE_SANITIZE=ON -DKORVANE_BUILD_GUI=OFF \
    -DKORVANE_BUILD_BENCH=OFF >/dev/null
  cmake --build build-asan -j"$jobs"
  (cd build-asan && ctest --output-on-failure --timeout 600 -j"$test_jobs" -LE package)
}

stage_tsan() {
  echo "== the tests that start threads under ThreadSanitizer"
  cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DKORVANE_TSAN=ON -DKORVANE_BUILD_GUI=OFF \
    -DKORVANE_BUILD_BENCH=OFF >/dev/null
  cmake --build build-tsan -j"$jobs" --target usb_driver_test log_test sim_tests protocol_test protocol_dock_test \
    update_workflow_test update_fault_matrix_test update_parallel_test power_tests
  (cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure --timeout 600 -j"$jobs" \
    -L 'usb|log|sim|protocol|dock|power')
}

stage_fuzz() {
  echo "== fuzzing the BIN checks, inspection and reply decoding (bounded)"
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_FUZZ=ON \
    -DKORVANE_BUILD_GUI=OFF -DKORVANE_BUILD_TESTS=OFF -DKORVANE_BUILD_BENCH=OFF >/dev/null
  cmake --build build-fuzz -j"$jobs" --target bin_fuzzer
  mkdir -p build-fuzz/corpus
  build-fuzz/bin/bin_fuzzer -max_total_time=45 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    build-fuzz/corpus fuzz/corpus/bin fuzz/corpus/reply
}

stage_lint() {
  echo "== style and static checks"
  bash scripts/lint.sh
}

stage_windows() {
  echo "== the Windows build under Wine"
  bash scripts/windows.sh
}

stages=("$@")
if [ "${#stages[@]}" -eq 0 ] || [ "${stages[*]}" = "all" ]; then
  stages=(quick package asan tsan fuzz lint)
fi
start=$SECONDS
for stage in "${stages[@]}"; do
  case "$stage" in
    quick | package | asan | tsan | fuzz | lint | windows) ;;
    *) echo "test.sh: unknown stage '$stage' (all, quick, package, asan, tsan, fuzz, lint, windows)" >&2; exit 2 ;;
  esac
  stage_start=$SECONDS
  "stage_$stage"
  echo "== stage $stage: $((SECONDS - stage_start)) s"
done
echo "== all stages asked for passed in $((SECONDS - start)) s"
