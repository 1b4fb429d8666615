#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite through CTest:
#   1. the full build (window, command line, virtual dock) and every test, among them the
#      Debian packages' checks (label package: lintian, appstreamcli, desktop-file-validate,
#      mandoc, hardening-check, install and purge);
#   2. the core libraries and their tests under AddressSanitizer + UndefinedBehaviorSanitizer;
#   3. the driver, log, virtual-dock, protocol-on-dock and update-workflow tests (the threads
#      of a run) under ThreadSanitizer;
#   4. the libFuzzer target over the BIN checks, inspection and reply decoding, for a bounded
#      time from its committed corpus;
#   5. the style and static checks (scripts/lint.sh: clang-format, clang-tidy).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

echo "== full build and tests"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure --timeout 600 -j"$jobs")

echo "== core under AddressSanitizer and UndefinedBehaviorSanitizer"
# The USB tests run (and are listed) under umockdev's preload, which comes before ASan's runtime.
export ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DKORVANE_SANITIZE=ON -DKORVANE_BUILD_GUI=OFF \
  -DKORVANE_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"
(cd build-asan && ctest --output-on-failure --timeout 600 -j"$jobs" -LE 'package|gui')

echo "== driver, log, virtual dock and update workflow threads under ThreadSanitizer"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DKORVANE_TSAN=ON -DKORVANE_BUILD_GUI=OFF \
  -DKORVANE_BUILD_BENCH=OFF >/dev/null
cmake --build build-tsan -j"$jobs" --target usb_driver_test log_test sim_tests protocol_test protocol_dock_test \
  update_workflow_test update_fault_matrix_test update_parallel_test
(cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure --timeout 600 -j"$jobs" \
  -L 'usb|log|sim|protocol|dock')

echo "== fuzzing the BIN checks, inspection and reply decoding (bounded)"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANE_FUZZ=ON \
  -DKORVANE_BUILD_GUI=OFF -DKORVANE_BUILD_TESTS=OFF -DKORVANE_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$jobs" --target bin_fuzzer
mkdir -p build-fuzz/corpus
build-fuzz/bin/bin_fuzzer -max_total_time=45 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  build-fuzz/corpus fuzz/corpus/bin fuzz/corpus/reply

echo "== style and static checks"
bash scripts/lint.sh
