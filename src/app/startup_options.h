// What the window application answers before it touches a display: --help and --version,
// and the one clear line when there is no display to show a window on.
#pragma once

#include <optional>

namespace korvane::app {

// The exit status when the program must end before starting its window (after printing
// help, its version, or why there is no window); nothing when the window may start.
std::optional<int> answerBeforeWindow(int argc, char** argv, const char* version);

}  // namespace korvane::app
