/*
 * Rebuilds the arguments as UTF-8 from the wide command line, so non-ASCII arguments survive the
 * ANSI code page; uses argv when parsing fails.
 */
#include <windows.h>

#include <shellapi.h>

#include "cli/program_arguments.h"
#include "log/path_text.h"

namespace korvane::cli {

std::vector<std::string> programArguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return {argv, argv + argc};
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(utf8Path(std::filesystem::path(wide[i])));
  // The array comes from one allocation that is released with LocalFree, after every argument has
  // been copied out.
  LocalFree(wide);
  return arguments;
}

}  // namespace korvane::cli
