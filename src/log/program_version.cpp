/*
 * Returns the version and build number fixed when the program is built, and joins them with a
 * program name into the --version line.
 */
#include "log/program_version.h"

namespace korvane {

std::string_view programVersion() { return KORVANE_VERSION; }

std::string_view programBuild() { return KORVANE_BUILD_NUMBER; }

std::string programVersionText(std::string_view program) {
  return std::string(program) + " " + std::string(programVersion()) + " (build " + std::string(programBuild()) + ")";
}

}  // namespace korvane
