// What a standard stream is, asked of the system in the way each platform has: whether it is
// a terminal (console), whether that terminal takes escape sequences (cursor moves, erasing
// a line), and how many columns it has. posix/terminal_posix.cpp: isatty, TERM, TIOCGWINSZ;
// windows/terminal_windows.cpp: the console's handle, its virtual-terminal mode (switched on
// where the console has it), its screen buffer.
#pragma once

#include <cstdio>
#include <optional>

namespace korvane {

bool isTerminal(std::FILE* stream);

struct TerminalTraits {
  bool terminal = false;       // a terminal or console
  bool escapes = false;        // it interprets escape sequences
  std::optional<int> columns;  // its width, when the system tells it
};

// Also makes the console print UTF-8 (Windows), so that every text goes out as the program
// holds it.
TerminalTraits terminalTraits(std::FILE* stream);

}  // namespace korvane
