// Whether a standard stream is a terminal (console), asked of the system in the way each
// platform has (isatty on Linux, the console's handle on Windows).
#pragma once

#include <cstdio>

namespace korvane {

bool isTerminal(std::FILE* stream);

}  // namespace korvane
