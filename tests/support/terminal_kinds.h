// The standard error kinds the command line's displays are tested on: a file or pipe, a
// terminal 80 columns wide, and a dumb terminal (TERM=dumb: no cursor movement).
#pragma once

#include "cli/status_line.h"

namespace korvane::testing {

inline constexpr cli::TerminalKind kNoTerminal{false, false, 80};
inline constexpr cli::TerminalKind kTerminal{true, false, 80};
inline constexpr cli::TerminalKind kDumbTerminal{true, true, 80};

}  // namespace korvane::testing
