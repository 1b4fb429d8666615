#include <unistd.h>

#include "log/terminal.h"

namespace korvane {

bool isTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) == 1; }

}  // namespace korvane
