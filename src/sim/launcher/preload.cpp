/*
 * Makes the launcher run under umockdev's preload library: when it is missing, the library is put
 * in front of any existing LD_PRELOAD, a marker variable is set, and the launcher re-executes
 * itself with the same arguments. If the marker is already set and the process is still not
 * preloaded, the error is reported instead of looping.
 */
#include "sim/launcher/preload.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "sim/umockdev/emulated_bus.h"

namespace korvane::sim {
namespace {

constexpr const char* kPreloadLibrary = "libumockdev-preload.so.0";
constexpr const char* kReexecMark = "KORVANE_VAD_SIM_PRELOADED";

}  // namespace

std::optional<std::string> ensureUmockdevPreload(char** argv) {
  if (EmulatedBus::preloaded()) return std::nullopt;
  if (std::getenv(kReexecMark) != nullptr) {
    return std::string("umockdev's preload library ") + kPreloadLibrary +
           " could not be loaded; install the umockdev package (scripts/setup.sh)";
  }
  std::string preload = kPreloadLibrary;
  if (const char* existing = std::getenv("LD_PRELOAD"); existing != nullptr && *existing != '\0') {
    preload += std::string(":") + existing;
  }
  ::setenv("LD_PRELOAD", preload.c_str(), 1);
  ::setenv(kReexecMark, "1", 1);
  ::execv("/proc/self/exe", argv);
  // execv returns only when it fails, with errno saying why.
  return std::string("cannot restart under umockdev: ") + std::strerror(errno);
}

}  // namespace korvane::sim
