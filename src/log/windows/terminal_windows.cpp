/*
 * Reports whether a stream is a console. For a console it also switches output to UTF-8, enables
 * escape-sequence processing where it can, and reads the visible window's width in columns.
 */
#include <windows.h>

#include <io.h>

#include "log/terminal.h"

namespace korvane {

bool isTerminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

TerminalTraits terminalTraits(std::FILE* stream) {
  TerminalTraits traits;
  traits.terminal = isTerminal(stream);
  if (!traits.terminal) return traits;
  SetConsoleOutputCP(CP_UTF8);
  HANDLE console = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  if (GetConsoleMode(console, &mode) != 0) {
    // Escapes count as available when the mode already has them or when enabling them succeeds.
    traits.escapes = (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
                     SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
  }
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(console, &info) != 0) {
    // Example: Left 0 and Right 119 give 120 columns.
    traits.columns = info.srWindow.Right - info.srWindow.Left + 1;
  }
  return traits;
}

}  // namespace korvane
