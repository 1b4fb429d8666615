# Hardening of every program and library the project builds, as Debian builds its packages:
# position-independent executables, read-only relocations bound at start-up (RELRO, bind-now),
# the stack protector, and fortified libc calls.
#
# _FORTIFY_SOURCE only works with optimisation (glibc warns without it, and warnings are
# errors here), so it is added to the optimised build types only. The sanitizer builds leave
# it out: AddressSanitizer and ThreadSanitizer intercept the same libc calls and report
# through their own checks. Flags that already set it (dpkg-buildflags' CXXFLAGS) win.
include(CheckPIESupported)
check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-fstack-protector-strong)
if(NOT WIN32)
  # Windows probes every large stack frame itself (__chkstk); mingw-w64's GCC 12 also fails
  # with an internal error on this flag in functions with such frames.
  add_compile_options(-fstack-clash-protection)
endif()
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i.86)$")
  # Indirect branch tracking and return checks (CET) in our own code. The linked programs still
  # carry no CET note, and hardening-check says "no control-flow protection": the note is only
  # set when every object carries it, and Debian 12's own start files (crt1.o, crti.o) do not.
  # No honest flag changes that, so the package check runs hardening-check --nocfprotection.
  add_compile_options(-fcf-protection)
endif()
if(WIN32)
  # The PE equivalents: address space layout randomisation (64-bit) and no executable data.
  # mingw-w64's stack protector and fortified calls live in libssp, which the driver links
  # only when told at link time too.
  add_link_options(LINKER:--dynamicbase LINKER:--nxcompat LINKER:--high-entropy-va -fstack-protector-strong)
else()
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
if(NOT KORVANE_SANITIZE AND NOT KORVANE_TSAN AND NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
  add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
endif()
