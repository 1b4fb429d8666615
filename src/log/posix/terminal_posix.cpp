/*
 * Answers terminal questions with isatty, the TERM variable and the TIOCGWINSZ window size.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "log/terminal.h"

namespace korvane {

bool isTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) == 1; }

TerminalTraits terminalTraits(std::FILE* stream) {
  TerminalTraits traits;
  traits.terminal = isTerminal(stream);
  const char* term = std::getenv("TERM");
  // Any terminal is taken to interpret escapes unless TERM is unset or "dumb".
  traits.escapes = traits.terminal && term != nullptr && std::strcmp(term, "dumb") != 0;
  winsize size{};
  // A reported width of zero leaves columns empty.
  if (traits.terminal && ::ioctl(::fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    traits.columns = size.ws_col;
  }
  return traits;
}

}  // namespace korvane
