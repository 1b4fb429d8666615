# Streaming an image through the emulated USB device with the real libusb backend.
if(TARGET korvane_sim_umockdev AND TARGET korvane_usb_libusb)
  korvane_bench(bench_emulated_stream
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/emulated_stream_bench.cpp
    DEPS korvane_sim_umockdev korvane_usb_libusb korvane_protocol)
endif()
