#include <io.h>

#include "log/terminal.h"

namespace korvane {

bool isTerminal(std::FILE* stream) { return _isatty(_fileno(stream)) != 0; }

}  // namespace korvane
