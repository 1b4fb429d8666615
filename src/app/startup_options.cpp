/*
 * Settles --help, --version and the missing-display case before any Qt object exists, so these
 * work on a machine without a display. answerBeforeWindow checks them in that order, and each test
 * looks for an argument that equals a flag exactly, at any position.
 */
#include "app/startup_options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "log/program_version.h"

namespace korvane::app {
namespace {

constexpr const char* kUsage =
    "Usage: korvane-vad-updater [--help] [--version]\n"
    "Updates the VAD firmware of Korvane docks in a window. For the command line, run korvane-vad.\n"
    "\n"
    "  -h, --help     Show this help and exit\n"
    "  -V, --version  Show the version and exit\n";

// Counts a variable as set only when it has a non-empty value, so an exported empty DISPLAY does
// not count.
bool set(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

// Compares each argument whole, so "--help=x" or "-hV" is not recognised; argv[0] is skipped.
bool asked(int argc, char** argv, const char* shortName, const char* longName) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], shortName) == 0 || std::strcmp(argv[i], longName) == 0) return true;
  }
  return false;
}

// A platform chosen on purpose (offscreen, vnc, ...) needs no display variable; the
// default ones need X11's or Wayland's.
bool displayAvailable(int argc, char** argv) {
  // "-platform" is matched as an argument by itself, the form the toolkit reads with its value in
  // the next argument.
  return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM") ||
         asked(argc, argv, "-platform", "-platform");
}

}  // namespace

// Help is checked before version, so "-V -h" prints only the help; both exit 0, while no display
// exits 1.
std::optional<int> answerBeforeWindow(int argc, char** argv) {
  if (asked(argc, argv, "-h", "--help")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (asked(argc, argv, "-V", "--version")) {
    std::printf("%s\n", korvane::programVersionText("korvane-vad-updater").c_str());
    return 0;
  }
  if (!displayAvailable(argc, argv)) {
    std::fputs(
        "korvane-vad-updater: no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set); "
        "run korvane-vad for the command line.\n",
        stderr);
    return 1;
  }
  return std::nullopt;
}

}  // namespace korvane::app
