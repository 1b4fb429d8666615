# Host overhead against the wire (docs/performance.md): korvane-vad and a minimal synchronous
# libusb host update the same images through the virtual dock on umockdev. Not a CTest test:
# a full run takes several minutes. Run build/bench/bench_wire (options in wire/wire_bench.cpp).
if(TARGET korvane-vad AND TARGET korvane-vad-sim)
  add_executable(bench_minimal_host ${CMAKE_CURRENT_LIST_DIR}/wire/minimal_host.cpp)
  target_link_libraries(bench_minimal_host PRIVATE PkgConfig::LIBUSB)
  korvane_warnings(bench_minimal_host)

  add_executable(bench_wire ${CMAKE_CURRENT_LIST_DIR}/wire/wire_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/wire/wire_cases.cpp
                            ${CMAKE_CURRENT_LIST_DIR}/wire/child_usage.cpp)
  target_include_directories(bench_wire PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  target_compile_definitions(bench_wire PRIVATE
    KORVANE_BENCH_MINIMAL_HOST="$<TARGET_FILE:bench_minimal_host>"
    KORVANE_BENCH_KORVANE_VAD="$<TARGET_FILE:korvane-vad>"
    KORVANE_BENCH_SIM="$<TARGET_FILE:korvane-vad-sim>")
  korvane_warnings(bench_wire)
  add_dependencies(bench_wire bench_minimal_host korvane-vad korvane-vad-sim)
  add_dependencies(bench bench_wire)
endif()

# The window's memory over one update (docs/performance.md), run under korvane-vad-sim.
if(TARGET korvane_ui AND TARGET korvane-vad-sim)
  add_executable(bench_window_memory ${CMAKE_CURRENT_LIST_DIR}/wire/window_memory.cpp)
  target_link_libraries(bench_window_memory PRIVATE korvane_ui korvane_usb_libusb)
  korvane_warnings(bench_window_memory)
  add_dependencies(bench bench_window_memory)
endif()

# A smoke run on a tiny image: both programs update the dock and send the same transfers.
if(TARGET bench_wire AND KORVANE_BUILD_TESTS)
  add_test(NAME bench_wire.BothProgramsSendTheSameTransfers
           COMMAND bench_wire --runs 1 --sizes 64 --latencies-us 0 --rss-size 0)
  set_tests_properties(bench_wire.BothProgramsSendTheSameTransfers PROPERTIES
    LABELS "umockdev;bench" RUN_SERIAL TRUE TIMEOUT 120)
endif()
