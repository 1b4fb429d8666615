# The Windows cross build's third-party parts (cmake/mingw-w64.cmake, scripts/windows.sh):
# Debian's header-only libraries and GoogleTest's sources, and the static libraries that
# scripts/windows_deps.sh cross-built from Debian's source packages into KORVANE_WINDOWS_DEPS.
set(KORVANE_WINDOWS_DEPS "" CACHE PATH "Folder of the cross-built libusb and libcurl (scripts/windows_deps.sh)")

# nlohmann/json and CLI11 from Debian's /usr/include, through a folder that holds only them:
# the machine's own C library headers must not come before mingw-w64's.
set(korvane_headers ${PROJECT_BINARY_DIR}/third_party/include)
file(MAKE_DIRECTORY ${korvane_headers})
foreach(name nlohmann CLI)
  if(NOT EXISTS ${korvane_headers}/${name})
    file(CREATE_LINK /usr/include/${name} ${korvane_headers}/${name} SYMBOLIC)
  endif()
endforeach()
add_library(korvane_header_only INTERFACE)
target_include_directories(korvane_header_only SYSTEM INTERFACE ${korvane_headers})
add_library(nlohmann_json::nlohmann_json ALIAS korvane_header_only)
add_library(CLI11::CLI11 ALIAS korvane_header_only)

# libusb (WinUSB backend), static.
add_library(korvane_libusb STATIC IMPORTED)
set_target_properties(korvane_libusb PROPERTIES
  IMPORTED_LOCATION ${KORVANE_WINDOWS_DEPS}/lib/libusb-1.0.a
  INTERFACE_INCLUDE_DIRECTORIES ${KORVANE_WINDOWS_DEPS}/include/libusb-1.0)
add_library(PkgConfig::LIBUSB ALIAS korvane_libusb)

# GoogleTest built from Debian's sources with the cross compiler.
if(KORVANE_BUILD_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  # Its own CMake files name the targets GTest::gtest, GTest::gmock, ... as find_package does.
  add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()

# The Win32 API in its UTF-16 form, without min/max macros; localtime_r and the other POSIX
# thread-safe forms from mingw-w64's C library.
add_compile_definitions(UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _POSIX_THREAD_SAFE_FUNCTIONS)

# Static C and C++ runtimes: korvane-vad.exe needs no DLL beside it.
add_link_options(-static -static-libgcc -static-libstdc++)
