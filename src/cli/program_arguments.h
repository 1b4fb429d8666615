// The command line's arguments as UTF-8 text: on Linux argv as it is (bytes); on Windows the
// system's UTF-16 command line (GetCommandLineW), since argv there is in the ANSI code page
// and loses what it cannot spell.
#pragma once

#include <string>
#include <vector>

namespace korvane::cli {

std::vector<std::string> programArguments(int argc, char** argv);

}  // namespace korvane::cli
