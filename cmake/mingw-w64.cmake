# Cross build for 64-bit Windows with Debian's mingw-w64 toolchain (POSIX threads: std::thread
# and std::mutex as on Linux). Used by scripts/windows.sh:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
#         -DKORVANE_WINDOWS_DEPS=<folder of the cross-built libusb and libcurl>
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(korvane_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${korvane_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${korvane_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${korvane_mingw}-windres)

# Libraries and headers for Windows only: the mingw-w64 sysroot and the cross-built
# dependencies. Programs (the code generators, python3) still come from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${korvane_mingw} ${KORVANE_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The tests run under Wine (ctest starts each test program through it).
# Debian's wine64 package keeps its programs in /usr/lib/wine (the wine package links them).
find_program(KORVANE_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(KORVANE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KORVANE_WINE})
endif()
